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
  const isWritten = (i) => written[i] === 1;
  let line = lineAsGroups(values, isWritten);
  let signal = signalAsGroups(values, isWritten);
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

// Every size of a column's groups over its first `count` bars, each from
// the one below, as the chart makes them.
function pyramid(bars, values, written, volume, count, sizes) {
  const isWritten = (i) => written[i] === 1;
  const levels = [{ candles: bars, line: lineAsGroups(values, isWritten, null, 0, count),
    signal: signalAsGroups(values, isWritten, null, 0, count), sums: volumeAsGroups(volume, null, 0, count) }];
  for (let s = 1, n = count; s < sizes; s *= 2, n = Math.ceil(n / 2)) {
    const g = levels.at(-1);
    levels.push({ candles: coarserCandles(g.candles, n), line: coarserLine(g.line, n),
      signal: coarserSignal(g.signal, n), sums: coarserSum(g.sums, n) });
  }
  return levels;
}

test('groups worked again from a changed bar on equal the groups made afresh', () => {
  let seed = 11;
  const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296);
  const length = 700;
  const column = () => Float32Array.from({ length }, random);
  const bars = { open: column(), high: column(), low: column(), close: column() };
  const values = Float32Array.from({ length }, () => (random() < 0.2 ? 1 : random()));
  const written = Uint8Array.from({ length }, () => (random() < 0.8 ? 1 : 0));
  const volume = column();
  // Live bars: 301 so far, then the bars from 290 on change and 40 arrive.
  const levels = pyramid(bars, values, written, volume, 301, 128);
  const from = 290;
  const count = 341;
  for (let i = from; i < length; ++i) {
    for (const f of ['open', 'high', 'low', 'close']) bars[f][i] = random();
    values[i] = random() < 0.5 ? 1 : random();
    written[i] = written[i] ? 0 : 1;
    volume[i] = random();
  }
  lineAsGroups(values, (i) => written[i] === 1, levels[0].line, from, count);
  signalAsGroups(values, (i) => written[i] === 1, levels[0].signal, from, count);
  volumeAsGroups(volume, levels[0].sums, from, count);
  for (let j = 1, s = 1; j < levels.length; ++j, s *= 2) {
    const [g, out, n, at] = [levels[j - 1], levels[j], Math.ceil(count / s), Math.floor(from / s)];
    coarserCandles(g.candles, n, out.candles, at);
    coarserLine(g.line, n, out.line, at);
    coarserSignal(g.signal, n, out.signal, at);
    coarserSum(g.sums, n, out.sums, at);
  }
  const afresh = pyramid(bars, values, written, volume, count, 128);
  levels.forEach((level, j) => {
    const n = Math.ceil(count / 2 ** j); // the groups that hold bars
    for (const [key, part] of [['candles', 'open'], ['candles', 'high'], ['candles', 'low'], ['candles', 'close'],
      ['line', 'first'], ['line', 'last'], ['line', 'min'], ['line', 'max'], ['signal'], ['sums']]) {
      const got = part ? level[key][part] : level[key];
      const want = part ? afresh[j][key][part] : afresh[j][key];
      assert.deepEqual(Array.from(got.subarray(0, n)), Array.from(want.subarray(0, n)), `size ${2 ** j}: ${key} ${part ?? ''}`);
    }
  });
});
