// Bars grouped for pixel columns, each size made from the one below, against
// the same groups worked out plainly from their bars.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  coarserCandles, coarserLine, coarserSignal, coarserSum, groupSize, lineAsGroups, signalAsGroups, volumeAsGroups,
} from '../../web/src/columns.js';

// Group k of `size`: the bars k*size .. k*size+size-1 of `count`.
const members = (k, size, count) => Array.from({ length: Math.min(size, count - k * size) }, (_, j) => k * size + j);
const extreme = (pick, xs) => {
  const shown = xs.filter((x) => !Number.isNaN(x));
  return shown.length === 0 ? NaN : pick(...shown);
};

test('each group size shows what its bars show: first open, extremes, last close, sums, signals', () => {
  let seed = 3;
  const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296);
  const count = 1003; // the last group of every size short
  const column = (f) => Float32Array.from({ length: count }, f);
  const maybeNaN = (f) => () => (random() < 0.05 ? NaN : f());
  let candles = { open: column(random), high: column(maybeNaN(() => 1 + random())),
    low: column(maybeNaN(() => -random())), close: column(random) };
  const bars = candles;
  const values = column(() => (random() < 0.1 ? NaN : random() < 0.05 ? 1 : random()));
  const written = Uint8Array.from({ length: count }, (_, i) => (i < 30 || random() < 0.1 ? 0 : 1));
  const volume = column(maybeNaN(() => Math.floor(random() * 1e6)));
  let line = lineAsGroups(values, written);
  let signal = signalAsGroups(values, written);
  let sums = volumeAsGroups(volume);
  for (let size = 1; size <= 2048; size *= 2) {
    for (let k = 0; k * size < count; ++k) {
      const group = members(k, size, count);
      const at = `size ${size}, group ${k}`;
      assert.deepEqual([candles.open[k], candles.close[k], candles.high[k], candles.low[k]],
        [bars.open[group[0]], bars.close[group.at(-1)],
          extreme(Math.max, group.map((i) => bars.high[i])), extreme(Math.min, group.map((i) => bars.low[i]))], at);
      const shown = group.filter((i) => written[i] && !Number.isNaN(values[i])).map((i) => values[i]);
      assert.deepEqual([line.first[k], line.last[k], line.min[k], line.max[k]],
        [shown[0] ?? NaN, shown.at(-1) ?? NaN, extreme(Math.min, shown), extreme(Math.max, shown)], at);
      assert.equal(sums[k], group.reduce((a, i) => a + (Number.isNaN(volume[i]) ? 0 : volume[i]), 0), at);
      assert.equal(signal[k], group.some((i) => written[i] && values[i] === 1) ? 1 : 0, at);
    }
    candles = coarserCandles(candles);
    line = coarserLine(line);
    signal = coarserSignal(signal);
    sums = coarserSum(sums);
  }
  assert.deepEqual([4, 1, 0.5, 0.3, 0.001].map(groupSize), [1, 1, 2, 4, 1024]);
});
