// The page's module without drawing: each computation as the page's worker
// makes it (web/src/computing.js: the label, qx.compute() over bars
// prepared once, the values copied out into the buffers of the results
// before last, which the page hands back once it shows newer ones; the
// written positions as their range), beside the export itself over the
// same bars as records inside the module, in the same run. Prints one
// tab-separated line per case and size for bench/front_ends.py:
//   indicator words, bars, routine ns per bar, page ns per bar
import { performance } from 'node:perf_hooks';

import { Computing } from '../web/src/computing.js';
import { loadQx } from '../web/src/qxfunc.js';

const CASES = [
  { words: 'MTM 10', job: { name: 'MTM', params: [10] } },
  { words: 'EMA 12', job: { name: 'EMA', params: ['close', 12] } },
  { words: 'VR 26', job: { name: 'VR', params: [26] } },
];
const SIZES = [1000, 100000, 1000000, 10000000];
const repetitions = Number(process.argv[2] ?? 5);

function randomWalk(count) {
  let seed = 2016;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const close = new Float32Array(count);
  const volume = new Float32Array(count);
  let level = 1000;
  for (let i = 0; i < count; ++i) {
    level = Math.max(1, level + (random() - 0.5));
    close[i] = Math.round(level * 100) / 100;
    volume[i] = 1 + Math.floor(random() * 1e6);
  }
  const high = close.map((x) => x + 1);
  const low = close.map((x) => x - 1);
  return { high, low, close, volume };
}

const qx = await loadQx();
const m = qx.m;
for (const count of SIZES) {
  const prepared = qx.prepare(randomWalk(count));
  const calls = Math.max(1, Math.floor(20000000 / count));
  for (const c of CASES) {
    const name = m._malloc(8);
    m.stringToUTF8(c.job.name, name, 8);
    const kinds = m._malloc(16);
    const numbers = m._malloc(16);
    const series = m._malloc(count * 4);
    m.HEAPF32.set(prepared.columns.close, series >> 2);
    const { params } = c.job;
    params.forEach((p, k) => {
      m.HEAP32[(kinds >> 2) + k] = typeof p === 'number' ? 1 : 2;
      m.HEAPF32[(numbers >> 2) + k] = typeof p === 'number' ? p : 0;
    });
    for (let k = params.length; k < 4; ++k) m.HEAP32[(kinds >> 2) + k] = 0;
    const computing = new Computing(qx);
    let shown = [];
    const computeAsThePage = () => {
      const results = computing.compute(prepared, [c.job]);
      if (results[0].error) throw new Error(results[0].error);
      computing.recycle(shown.map((r) => r.values.buffer));
      shown = results;
    };
    let routine = Infinity;
    let page = Infinity;
    for (let r = 0; r < repetitions; ++r) {
      const seconds = m._qxweb_time_routine(name, prepared.bars, count, kinds, numbers, series, calls);
      if (seconds < 0) throw new Error(`${c.words}: the routine could not be timed`);
      routine = Math.min(routine, seconds);
      const begin = performance.now();
      for (let k = 0; k < calls; ++k) computeAsThePage();
      page = Math.min(page, (performance.now() - begin) / 1000);
    }
    for (const p of [name, kinds, numbers, series]) m._free(p);
    const perBar = 1e9 / (calls * count);
    console.log(`${c.words}\t${count}\t${(routine * perBar).toFixed(4)}\t${(page * perBar).toFixed(4)}`);
  }
  prepared.release();
}
