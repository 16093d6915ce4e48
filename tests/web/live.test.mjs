// The page's live streams in JavaScript: after every push and update, the
// values are those of one compute() over the bars so far, and every
// position that changed lies in the reported range.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { before, test } from 'node:test';

import { FIELDS, loadQx, writtenMask } from '../../web/src/qxfunc.js';
import { LiveStream } from '../../web/src/live.js';
import { SAMPLE_CASES, label } from './cases.mjs';
import { SAMPLE } from './native.mjs';

let qx;
let sample;
before(async () => {
  qx = await loadQx();
  sample = qx.readCsv(readFileSync(SAMPLE, 'utf8'), SAMPLE, Object.fromEntries(FIELDS.map((f) => [f, 'all'])));
});

// Written values as bits, null elsewhere (DDEXG's batch keeps the zero it
// started from where it writes nothing; a stream shows nothing there).
const shown = (values, written) =>
  Array.from(new Uint32Array(Float32Array.from(values).buffer), (b, i) => (written[i] ? b : null));

// Now and then a field is one that carried sums and comparisons must get
// right: NaN, an infinity, zero, a negative price, a volume past 2^24 or
// near the largest float.
const SPECIAL = [NaN, Infinity, -Infinity, 0, -3, 16777217, 3e38];

test('every call of a live stream gives the batch values over the bars so far', () => {
  let seed = 5;
  const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296);
  for (const c of SAMPLE_CASES) {
    const stream = new LiveStream(qx, c.name, c.params, c.options);
    const series = typeof c.params[0] === 'string' ? c.params[0] : null;
    const columns = Object.fromEntries(FIELDS.map((f) => [f, []]));
    let before = [];
    for (let step = 0; step < 90; ++step) {
      const i = Math.floor(step * 0.7);
      const bar = Object.fromEntries(FIELDS.map((f) => [f, random() < 0.06
        ? SPECIAL[Math.floor(random() * SPECIAL.length)] : Math.fround(sample[f][i] * (step % 3 === 1 ? 1.01 : 1))]));
      const push = columns.close.length <= i;
      for (const f of FIELDS) {
        if (push) columns[f].push(bar[f]);
        else columns[f][i] = bar[f];
      }
      const fed = series ? { ...bar, close: bar[series] } : bar;
      const change = push ? stream.push(fed) : stream.update(fed);
      const batch = qx.compute(c.name, columns, c.params, c.options);
      const values = stream.values();
      const written = stream.written();
      const where = `${label(c)}, call ${step}`;
      const batchWritten = writtenMask(batch, columns);
      assert.deepEqual(Array.from(written), Array.from(batchWritten), where);
      assert.deepEqual(shown(values, written), shown(batch.values, batchWritten), where);
      assert.equal(stream.returned, batch.returned, where);
      const now = shown(values, written);
      now.forEach((b, p) => {
        if (b !== (before[p] ?? null)) assert.ok(change.first <= p && p <= change.last, `${where}: ${p} unreported`);
      });
      before = now;
    }
    stream.release();
  }
});
