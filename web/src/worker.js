// The page's computing: reads the CSV and runs the indicators off the page's
// thread, so that a million bars never stall scrolling or the crosshair.
// One message in, one message out, matched by `id`.
import { loadQx } from './qxfunc.js';
import { syntheticBars } from './synthetic.js';
import { Replay } from './live.js';

const ready = loadQx();
let bars = null; // the last bars read, laid out for the routines
let prepared = null;
let replay = null; // live mode: the loaded bars replayed as ticks

function use(newBars) {
  if (prepared) prepared.release();
  bars = newBars;
  prepared = null;
}

async function handle(message) {
  const qx = await ready;
  switch (message.type) {
    case 'indicators':
      return { indicators: qx.indicators };
    case 'load': {
      const started = performance.now();
      const read = qx.readCsv(new Uint8Array(message.bytes), message.name, message.needs, {
        newestFirst: message.newestFirst,
      });
      use(read);
      return { bars: read, elapsed: performance.now() - started };
    }
    case 'compute': {
      if (!bars) throw new Error('no bars loaded');
      prepared ??= qx.prepare(bars);
      const started = performance.now();
      const results = message.jobs.map((job) => {
        try {
          return qx.compute(job.name, prepared, job.params, job.options);
        } catch (error) {
          return { error: error.message, refused: error.name === 'RefusalError' };
        }
      });
      return { results, elapsed: performance.now() - started };
    }
    case 'live-start':
      if (!bars) throw new Error('no bars loaded');
      replay?.release();
      replay = new Replay(qx, bars, message.jobs, message.ticks);
      return { count: bars.count };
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

self.onmessage = async ({ data }) => {
  try {
    const reply = await handle(data);
    const transfer = [];
    for (const r of reply.results ?? []) if (r.values) transfer.push(r.values.buffer, r.written.buffer);
    self.postMessage({ id: data.id, ...reply }, transfer);
  } catch (error) {
    self.postMessage({ id: data.id, error: error.message, errorName: error.name });
  }
};
