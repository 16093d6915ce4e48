// Bars grouped for a pixel column, against the same groups worked out one
// by one from their bars.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { groupCandles, groupLine, groupSignal, groupSize, groupSum } from '../../web/src/columns.js';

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
