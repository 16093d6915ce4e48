// The page's computing: reads the CSV and runs the indicators off the page's
// thread, so that a million bars never stall scrolling or the crosshair.
// One message in, one message out, matched by `id`.
import { loadQx } from './qxfunc.js';
import { syntheticBars } from './synthetic.js';

const ready = loadQx();
let bars = null; // the last bars read, laid out for the routines
let prepared = null;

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
