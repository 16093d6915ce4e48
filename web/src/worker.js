// The page's computing: reads the CSV and runs the indicators off the page's
// thread, so that a million bars never stall scrolling or the crosshair.
// One message in, one message out, matched by `id`; a long read sends
// { id, progress } messages on the way.
import { loadQx } from './qxfunc.js';
import { tooManyBars } from './limits.js';
import { syntheticBars } from './synthetic.js';

const ready = loadQx();
let bars = null; // the last bars read, laid out for the routines
let prepared = null;

function use(newBars) {
  if (prepared) prepared.release();
  bars = newBars;
  prepared = null;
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

// Passes every chunk of the file (a Blob) to `take`, and stops with the
// limit's message once the file has more than `maxBars` rows.
async function eachChunk(file, name, maxBars, take) {
  const reader = file.stream().getReader();
  const counter = new RowCounter();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    counter.add(value);
    if (counter.rows > maxBars) {
      await reader.cancel();
      throw new Error(tooManyBars(name, maxBars));
    }
    take(value);
  }
}

// Past this size a file's rows are counted before any memory is taken for
// its text, so that a file the page cannot hold costs nothing.
const COUNT_FIRST = 64 << 20;

// The file streamed into the module's memory, with its progress.
async function streamIn(qx, file, name, maxBars, progress) {
  if (file.size > COUNT_FIRST) {
    let seen = 0;
    await eachChunk(file, name, maxBars, (chunk) => progress((seen += chunk.length) / file.size / 2));
  }
  const buffer = qx.allocate(file.size);
  try {
    let at = 0;
    let reported = 0;
    const base = file.size > COUNT_FIRST ? 0.5 : 0;
    await eachChunk(file, name, maxBars, (chunk) => {
      if (at + chunk.length > file.size) throw new Error(`${name}: the file grew while it was read`);
      buffer.view().set(chunk, at);
      at += chunk.length;
      if (at - reported > file.size / 50) {
        progress(base + (at / file.size) * (1 - base));
        reported = at;
      }
    });
    return { buffer, length: at };
  } catch (error) {
    buffer.release();
    throw error;
  }
}

async function load(qx, message, progress) {
  const { file, name, needs, options, maxBars } = message;
  const { buffer, length } = await streamIn(qx, file, name, maxBars, progress);
  let read;
  try {
    progress(1);
    read = qx.readCsvAt(buffer.pointer, length, name, needs, options);
  } finally {
    buffer.release();
  }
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
      const read = await load(qx, message, progress);
      // The page gets its own copy of the columns, moved to it; the dates
      // move to it, as the worker does not read them again.
      const copy = { ...read };
      for (const key of ['open', 'high', 'low', 'close', 'volume']) if (read[key]) copy[key] = read[key].slice();
      read.times = read.dateText = read.dateEnds = null;
      return { bars: copy, elapsed: performance.now() - started };
    }
    case 'compute': {
      if (!bars) throw new Error('no bars loaded');
      prepared ??= qx.prepare(bars);
      const started = performance.now();
      const results = message.jobs.map((job) => {
        let label;
        try {
          label = qx.label(job.name, job.params, job.options);
          return { ...qx.compute(job.name, prepared, job.params, job.options), label };
        } catch (error) {
          return { error: error.message, refused: error.name === 'RefusalError', label };
        }
      });
      return { results, elapsed: performance.now() - started };
    }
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
  for (const r of reply.results ?? []) if (r.values) out.push(r.values.buffer, r.written.buffer);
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
