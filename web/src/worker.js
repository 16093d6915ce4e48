// The page's computing: reads the CSV and runs the indicators off the page's
// thread, so that a million bars never stall scrolling or the crosshair.
// One message in, one message out, matched by `id`; a long read sends
// { id, progress } messages on the way.
import { loadQx } from './qxfunc.js';
import { tooManyBars } from './limits.js';
import { syntheticBars } from './synthetic.js';
import { Replay } from './live.js';
import { Computing } from './computing.js';

const ready = loadQx();
let bars = null; // the last bars read, laid out for the routines
let prepared = null;
let replay = null; // live mode: the loaded bars replayed as ticks
let computing = null;

function use(newBars) {
  if (prepared) prepared.release();
  bars = newBars;
  prepared = null;
  computing?.recycle([]);
}

// Counts the rows of a file as its chunks pass: the lines with anything but
// a line end in them, less the header.
class RowCounter {
  lines = 0;
  lineHasText = false;

  add(chunk) {
    for (let start = 0; start < chunk.length; ) {
      const end = chunk.indexOf(10, start);
      const stop = end < 0 ? chunk.length : end;
      if (stop - start > 1 || (stop - start === 1 && chunk[start] !== 13)) this.lineHasText = true;
      if (end < 0) break;
      if (this.lineHasText) ++this.lines;
      this.lineHasText = false;
      start = end + 1;
    }
  }

  get rows() {
    return this.lines + (this.lineHasText ? 1 : 0) - 1;
  }
}

// How much of a file is read at a time.
const PIECE = 4 << 20;

// Hands the file (a Blob) to the reader a piece at a time, read as the
// reader asks for it, so that only a piece of its text is ever held; its
// rows are counted on the way, and the reading stops once they pass
// `maxBars`. Returns { pull, stopped() }: stopped() is why the reading
// stopped early (the limit's message, or the browser's reading error).
function piecesOf(file, name, maxBars, progress) {
  const reader = new FileReaderSync();
  const counter = new RowCounter();
  let piece = new Uint8Array(0);
  let used = 0;
  let at = 0;
  let reported = 0;
  let stopped = null;
  const pull = (size) => {
    if (used === piece.length) {
      if (at >= file.size) return piece.subarray(0, 0);
      try {
        piece = new Uint8Array(reader.readAsArrayBuffer(file.slice(at, Math.min(file.size, at + PIECE))));
      } catch (error) {
        stopped = new Error(`${name}: the browser could not read the file (${error.message}); open it again`);
        return null;
      }
      at += piece.length;
      used = 0;
      counter.add(piece);
      if (counter.rows > maxBars) {
        stopped = new Error(tooManyBars(name, maxBars));
        return null;
      }
      if (at - reported > file.size / 50) {
        progress(at / file.size);
        reported = at;
      }
    }
    const out = piece.subarray(used, used + size);
    used += out.length;
    return out;
  };
  return { pull, stopped: () => stopped };
}

// Past this size a file's rows are counted before the reader takes memory
// for its bars, so that a file the page cannot hold costs nothing.
const COUNT_FIRST = 64 << 20;

function countRows(file, name, maxBars, progress) {
  const pieces = piecesOf(file, name, maxBars, progress);
  for (;;) {
    const got = pieces.pull(PIECE);
    if (got === null) throw pieces.stopped();
    if (got.length === 0) return;
  }
}

function load(qx, message, progress) {
  const { file, name, needs, options, maxBars } = message;
  const counted = file.size > COUNT_FIRST;
  if (counted) countRows(file, name, maxBars, (p) => progress(p / 2));
  const pieces = piecesOf(file, name, maxBars, counted ? (p) => progress(0.5 + p / 2) : progress);
  let read;
  try {
    read = qx.readCsvPulled(pieces.pull, name, needs, options);
  } catch (error) {
    throw pieces.stopped() ?? error;
  }
  progress(1);
  if (read.count > maxBars) throw new Error(tooManyBars(name, maxBars));
  use(read);
  prepared = qx.prepare(read);
  return read;
}

async function handle(message, progress) {
  const qx = await ready;
  switch (message.type) {
    case 'indicators':
      return { indicators: qx.indicators, version: qx.version };
    case 'load': {
      const started = performance.now();
      const read = load(qx, message, progress);
      // The page gets its own copy of the columns, moved to it; the dates
      // move to it, as the worker does not read them again.
      const copy = { ...read };
      for (const key of ['open', 'high', 'low', 'close', 'volume']) if (read[key]) copy[key] = read[key].slice();
      read.times = read.dateText = read.dateEnds = null;
      return { bars: copy, elapsed: performance.now() - started, memory: qx.memoryBytes };
    }
    case 'compute': {
      if (!bars) throw new Error('no bars loaded');
      prepared ??= qx.prepare(bars);
      const started = performance.now();
      computing ??= new Computing(qx);
      const results = computing.compute(prepared, message.jobs);
      return { results, elapsed: performance.now() - started };
    }
    case 'recycle':
      computing?.recycle(message.buffers);
      return {};
    case 'live-start':
      if (!bars) throw new Error('no bars loaded');
      replay?.release();
      replay = new Replay(qx, bars, message.jobs, message.ticks);
      return { count: bars.count, errors: replay.errors };
    case 'live-step':
      if (!replay) throw new Error('live mode has not started');
      return replay.step(message.ticks);
    case 'live-bits':
      return { bits: replay ? replay.bits() : [] };
    case 'live-stop':
      replay?.release();
      replay = null;
      return {};
    case 'benchmark': {
      // All jobs over `count` made-up bars, the best of a few repetitions.
      const columns = syntheticBars(message.count);
      const laidOut = qx.prepare(columns);
      try {
        const times = [];
        for (let r = 0; r < message.repetitions; ++r) {
          const started = performance.now();
          for (const job of message.jobs) qx.compute(job.name, laidOut, job.params, job.options);
          times.push(performance.now() - started);
        }
        return { times };
      } finally {
        laidOut.release();
      }
    }
    default:
      throw new Error(`unknown request ${message.type}`);
  }
}

// What goes back to the page moves rather than copies.
function transferables(reply) {
  const out = [];
  for (const r of reply.results ?? []) if (r.values) out.push(r.values.buffer);
  if (reply.bars) {
    for (const key of ['open', 'high', 'low', 'close', 'volume', 'times', 'dateText', 'dateEnds'])
      if (reply.bars[key]) out.push(reply.bars[key].buffer);
  }
  return out;
}

self.onmessage = async ({ data }) => {
  try {
    const reply = await handle(data, (progress) => self.postMessage({ id: data.id, progress }));
    self.postMessage({ id: data.id, ...reply }, transferables(reply));
  } catch (error) {
    self.postMessage({ id: data.id, error: error.message, errorName: error.name });
  }
};
