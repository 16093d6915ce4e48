// Bars grouped for a pixel column, against the same groups worked out one
// by one from their bars.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  groupCandles, groupLine, groupSignal, groupSize, groupSum, regroupCandles, regroupLine, regroupSignal, regroupSum,
} from '../../web/src/columns.js';

test('a group shows its first open, highest high, lowest low, last close; a line its extremes', () => {
  let seed = 3;
  const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296);
  const count = 1003; // the last group short
  const column = (f) => Float32Array.from({ length: count }, f);
  const bars = { open: column(random), high: column(() => 1 + random()), low: column(() => -random()), close: column(random) };
  const values = column(() => (random() < 0.1 ? NaN : random() < 0.05 ? 1 : random()));
  const written = Uint8Array.from({ length: count }, (_, i) => (i < 30 || random() < 0.1 ? 0 : 1));
  for (const size of [1, 2, 16, 1024]) {
    const candles = groupCandles(bars, size);
    const line = groupLine(values, written, size);
    const sums = groupSum(bars.open, size);
    const signal = groupSignal(values, written, size);
    for (let k = 0; k * size < count; ++k) {
      const members = Array.from({ length: Math.min(size, count - k * size) }, (_, j) => k * size + j);
      const at = `size ${size}, group ${k}`;
      assert.equal(candles.open[k], bars.open[members[0]], at);
      assert.equal(candles.close[k], bars.close[members.at(-1)], at);
      assert.equal(candles.high[k], Math.max(...members.map((i) => bars.high[i])), at);
      assert.equal(candles.low[k], Math.min(...members.map((i) => bars.low[i])), at);
      const shown = members.filter((i) => written[i] && !Number.isNaN(values[i])).map((i) => values[i]);
      const expected = shown.length === 0 ? [NaN, NaN, NaN, NaN]
        : [shown[0], shown.at(-1), Math.min(...shown), Math.max(...shown)];
      assert.deepEqual([line.first[k], line.last[k], line.min[k], line.max[k]], expected, at);
      assert.ok(Math.abs(sums[k] - members.reduce((a, i) => a + bars.open[i], 0)) < 1e-9, at);
      assert.equal(signal[k], members.some((i) => written[i] && values[i] === 1) ? 1 : 0, at);
    }
  }
  assert.deepEqual([4, 1, 0.5, 0.3, 0.001].map(groupSize), [1, 1, 2, 4, 1024]);
});

test('groups worked again from a changed bar on equal the groups made afresh', () => {
  let seed = 11;
  const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296);
  const length = 700;
  const column = () => Float32Array.from({ length }, random);
  const bars = { open: column(), high: column(), low: column(), close: column() };
  const values = Float32Array.from({ length }, () => (random() < 0.2 ? 1 : random()));
  const written = Uint8Array.from({ length }, () => (random() < 0.8 ? 1 : 0));
  for (const size of [2, 16, 128]) {
    // Live bars: 300 so far, then bars from 290 on change and 40 arrive.
    let count = 300;
    const candles = groupCandles(bars, size, count);
    const line = groupLine(values, written, size, count);
    const sums = groupSum(bars.open, size, count);
    const signal = groupSignal(values, written, size, count);
    const from = 290;
    count = 340;
    for (let i = from; i < count; ++i) {
      for (const f of ['open', 'high', 'low', 'close']) bars[f][i] = random();
      values[i] = random() < 0.5 ? 1 : random();
      written[i] = written[i] ? 0 : 1;
    }
    regroupCandles(candles, bars, size, count, from);
    regroupLine(line, values, written, size, count, from);
    regroupSum(sums, bars.open, size, count, from);
    regroupSignal(signal, values, written, size, count, from);
    assert.deepEqual(candles, groupCandles(bars, size, count), `size ${size}: candles`);
    assert.deepEqual(line, groupLine(values, written, size, count), `size ${size}: line`);
    assert.deepEqual(sums, groupSum(bars.open, size, count), `size ${size}: volume`);
    assert.deepEqual(signal, groupSignal(values, written, size, count), `size ${size}: signal`);
  }
});
