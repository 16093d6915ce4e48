// The JavaScript module against the native build: the same values to the
// bit on the sample bars, the same refusal sentences, the same reader.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { chartModel } from '../../web/src/chart_model.js';
import { CsvError, FIELDS, RefusalError, dateText, loadQx, writtenMask } from '../../web/src/qxfunc.js';
import { REFUSED_CASES, SAMPLE_CASES, label } from './cases.mjs';
import {
  ROOT, SAMPLE, bitsOf, firstDifference, qxcalcMessage, requireQxcalc, runQxcalc,
} from './native.mjs';

const ALL_FIELDS = Object.fromEntries(FIELDS.map((f) => [f, 'all']));
let qx;
let sample;
let scratch;
before(async () => {
  requireQxcalc();
  qx = await loadQx();
  sample = qx.readCsv(readFileSync(SAMPLE, 'utf8'), SAMPLE, ALL_FIELDS);
  scratch = mkdtempSync(join(tmpdir(), 'qxfunc-web-'));
});
after(() => rmSync(scratch, { recursive: true, force: true }));

test('every indicator on the sample gives the native values', () => {
  const expected = runQxcalc(SAMPLE, SAMPLE_CASES);
  const prepared = qx.prepare(sample);
  try {
    SAMPLE_CASES.forEach((c, k) => {
      const computed = qx.compute(c.name, prepared, c.params, c.options);
      assert.equal(firstDifference(computed, expected[k], sample), null, label(c));
      assert.deepEqual([computed.returned, computed.lookback],
        [expected[k].returned, expected[k].lookback], label(c));
      // Labelled as qxcalc heads the column.
      assert.equal(qx.label(c.name, c.params, c.options), expected[k].header, label(c));
    });
  } finally {
    prepared.release();
  }
  // The plain columns, laid out afresh for one call, give the same.
  const columns = { close: sample.close, volume: [...sample.volume] };
  assert.equal(firstDifference(qx.compute('VR', columns, [26]), expected[2], columns), null);
});

// Bars that exercise every branch of the fast paths: zeros, negative and
// subnormal values, infinities and NaNs among ordinary prices and volumes,
// equal neighbours, and enough bars for several blocks of positions.
function awkwardCsv(count) {
  let seed = 7;
  const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296);
  const specials = ['0', '-0', 'nan', 'inf', '-inf', '1e-45', '-3.5', '1e-40', '3e38'];
  const pick = (ordinary, chance) => (random() < chance ? specials[Math.floor(random() * specials.length)] : ordinary);
  const rows = ['bar,open,high,low,close,volume'];
  let close = 50;
  for (let i = 0; i < count; ++i) {
    if (random() > 0.1) close = Math.max(1, close + (random() - 0.5) * 2);
    const c = close.toFixed(2);
    const volume = random() < 0.2 ? '1000' : String(Math.floor(random() * 2e6));
    // A NaN or an infinity stays in a recursive average for good: the
    // closes hold them only near the end.
    const closeChance = i > count - 200 ? 0.05 : 0;
    rows.push(`b${i},${c},${pick((close + random()).toFixed(2), 0.05)},${pick((close - random()).toFixed(2), 0.05)},` +
      `${pick(c, closeChance)},${pick(volume, 0.01)}`);
  }
  return `${rows.join('\n')}\n`;
}

test('every indicator on awkward bars gives the native values', () => {
  const text = awkwardCsv(1500);
  const file = join(scratch, 'awkward.csv');
  writeFileSync(file, text);
  const expected = runQxcalc(file, SAMPLE_CASES);
  const bars = qx.readCsv(text, file, ALL_FIELDS);
  const prepared = qx.prepare(bars);
  const reused = new Float32Array(bars.count);
  try {
    SAMPLE_CASES.forEach((c, k) => {
      const computed = qx.compute(c.name, prepared, c.params, c.options);
      assert.equal(firstDifference(computed, expected[k], bars), null, label(c));
      assert.deepEqual([computed.returned, computed.lookback],
        [expected[k].returned, expected[k].lookback], label(c));
      // The mask asked for gives the positions that the range and the
      // field deciding its gaps give; the values copied into a buffer that
      // held other values are the same bits as a fresh copy.
      reused.fill(7);
      const masked = qx.compute(c.name, prepared, c.params, { ...c.options, written: true, into: reused });
      assert.deepEqual(masked.written, writtenMask(computed, bars), label(c));
      assert.equal(masked.values, reused);
      assert.deepEqual(new Uint32Array(masked.values.buffer), new Uint32Array(computed.values.buffer), label(c));
    });
  } finally {
    prepared.release();
  }
});

test("the chart places each indicator by the module's definitions", () => {
  // Where each one goes, stated here on its own: over the price, as
  // markers, or in a pane with its reference levels.
  const expected = {
    'EMA(close,12)': 'price', 'DMA(high,0.3)': 'price', 'EMA(volume,5)': [],
    'VOLXG(5,0,2)': 'markers', 'VRXG(26,13)': 'markers',
    'MTM(10)': [100], 'CYOVAR(5,10,20,60)': [100], 'VR(26)': [70], 'VROC(12)': [0],
    'KSTVAR(5,10,20,60)': [0], 'DMKI(14)': [], 'DDEXG(1,0,ext=2.5,0,kind=2)': [],
  };
  const indicators = [
    { name: 'EMA', params: ['close', 12] }, { name: 'DMA', params: ['high', 0.3] },
    { name: 'EMA', params: ['volume', 5] }, { name: 'VOLXG', params: [5, 0, 2] },
    { name: 'VRXG', params: [26, 13] }, { name: 'MTM', params: [10] },
    { name: 'CYOVAR', params: [5, 10, 20, 60] }, { name: 'VR', params: [26] },
    { name: 'VROC', params: [12] }, { name: 'KSTVAR', params: [5, 10, 20, 60] },
    { name: 'DMKI', params: [14] },
    { name: 'DDEXG', params: [1, 0], options: { ext: [2.5, 0], dataKind: 2 } },
  ];
  const results = indicators.map((e) => ({
    ...qx.compute(e.name, sample, e.params, e.options), label: qx.label(e.name, e.params, e.options),
  }));
  const definitions = new Map(qx.indicators.map((d) => [d.name, d]));
  const model = chartModel({ ...sample, volume: null }, { indicators }, results, 'sample', definitions);
  const placed = {};
  for (const s of model.price.overlays) placed[s.label] = 'price';
  for (const s of model.price.markers) placed[s.label] = 'markers';
  for (const p of model.panes) placed[p.title] = p.levels;
  assert.deepEqual(placed, expected);
});

test('a refused request throws the host layer sentence', () => {
  for (const c of REFUSED_CASES) {
    const native = qxcalcMessage(SAMPLE, c.args);
    const reason = native.replace(`qxcalc: ${label(c)}: refused: `, '');
    assert.notEqual(reason, native, native);
    assert.throws(() => qx.compute(c.name, sample, c.params),
      (e) => e instanceof RefusalError && e.message === `${c.name}: ${reason}`, label(c));
  }
  assert.throws(() => qx.compute('NOPE', sample, [1]), /NOPE: no such indicator/);
});

test('the reader reads and refuses as qxcalc does', () => {
  const files = {
    'numbers.csv':
      'Date;Close;Volume\r\n"2020-01-01";1e-40;7\r\n2020-01-02;+3.4028235e38;nan\r\n' +
      '2020-01-03; -0 ;inf\r\n2020-01-04;0.1;-nan(7)\r\n2020-01-05;16777217;1e-45\r\n',
    'word.csv': 'date,close\n2020-01-01,1\n2020-01-02,abc\n',
    'range.csv': 'date,close\n2020-01-01,1e39\n',
    'ragged.csv': 'date,close,volume\n2020-01-01,1,2\n2020-01-02,1\n',
    'noclose.csv': 'date,high\n2020-01-01,1\n',
    'empty.csv': '',
  };
  for (const [name, text] of Object.entries(files)) {
    const file = join(scratch, name);
    writeFileSync(file, text);
    if (name === 'numbers.csv') {
      const [native] = runQxcalc(file, [{ args: ['VROC', '1'] }]);
      const bars = qx.readCsv(text, file, { close: 'VR 1', volume: 'VR 1' });
      const dates = (b) => Array.from({ length: b.count }, (_, i) => dateText(b, i));
      assert.deepEqual(dates(bars), ['2020-01-01', '2020-01-02', '2020-01-03', '2020-01-04', '2020-01-05']);
      const read = firstDifference({ values: bars.close, written: bars.close.map(() => 1) },
        { column: native.close });
      assert.equal(read, null);
      assert.equal(bitsOf(bars.close[2]), 0x80000000);
      assert.equal(firstDifference(qx.compute('VROC', bars, [1]), native, bars), null);
      // The same rows newest first: the same bars, oldest first again
      // (qxcalc writes its rows in the file's order).
      const [header, ...rows] = text.trim().split('\r\n');
      const reversed = `${[header, ...rows.reverse()].join('\n')}\n`;
      writeFileSync(file, reversed);
      const [backwards] = runQxcalc(file, [{ args: ['VROC', '1'] }], ['--newest-first']);
      backwards.column.reverse();
      const again = qx.readCsv(reversed, file, { close: 'VR 1', volume: 'VR 1' }, { newestFirst: true });
      assert.deepEqual(dates(again), dates(bars));
      assert.equal(firstDifference(qx.compute('VROC', again, [1]), backwards, again), null);
      continue;
    }
    const message = qxcalcMessage(file, ['VR', '1']);
    assert.throws(() => qx.readCsv(text, file, { close: 'VR 1', volume: 'VR 1' }),
      (e) => e instanceof CsvError && e.message === message, name);
  }
});

test('bit-exact copies keep every bit, NaN payloads included', () => {
  const bits = Uint32Array.from([0x7fa5a5a5, 0xffc00001, 0x00000001, 0x80000000, 0x7f800000, 0x3f800000]);
  const series = new Float32Array(bits.buffer);
  const copyBits = (r) => Array.from(new Uint32Array(r.values.buffer));
  // DMA with a weight above 1 is a copy; EMA starts from the first value;
  // DDEXG with a selector of 3 or more puts the last volume in place.
  assert.deepEqual(copyBits(qx.compute('DMA', { close: series }, [series, 1.5])), Array.from(bits));
  assert.equal(copyBits(qx.compute('EMA', { close: series }, [series, 3]))[0], bits[0]);
  const ddexg = qx.compute('DDEXG', { volume: series.slice().reverse() }, [3, 0], { written: true });
  assert.equal(copyBits(ddexg).at(-1), bits[0]);
  assert.deepEqual(Array.from(ddexg.written), [0, 0, 0, 0, 0, 1]);
});

test("the reader gives each bar its time on the file's own clock, and the zone where the file says it", () => {
  const day = Date.UTC(2020, 0, 2) / 1000;
  const cases = [
    { dates: ['2020-01-02', '2020-01-03'], times: [day, day + 86400], zone: '', hasTime: false },
    { dates: ['2020-01-02 09:30', '2020-01-02 09:31:15'], times: [day + 34200, day + 34275], zone: '', hasTime: true },
    { dates: [String(day), String(day + 60)], times: [day, day + 60], zone: 'UTC', hasTime: true },
    { dates: [String(day * 1000), String(day * 1000 + 86400000)], times: [day, day + 86400], zone: 'UTC', hasTime: false },
    { dates: ['2020-01-02T09:30:00Z', '2020-01-02T09:31:00Z'], times: [day + 34200, day + 34260], zone: 'UTC', hasTime: true },
    // 09:30 an hour east of UTC stays 09:30 on the axis, and the zone says so.
    { dates: ['2020-01-02T09:30:00+01:00', '2020-01-02T09:31:00+01:00'], times: [day + 34200, day + 34260],
      zone: 'UTC+01:00', hasTime: true },
    { dates: ['2020-01-02 09:30-05:30', '2020-01-02 09:31-05:30'], times: [day + 34200, day + 34260],
      zone: 'UTC-05:30', hasTime: true },
  ];
  for (const c of cases) {
    const bars = qx.readCsv(`date,close\n${c.dates.map((d) => `${d},1`).join('\n')}\n`, 'dates.csv');
    assert.deepEqual({ times: Array.from(bars.times), zone: bars.zone, hasTime: bars.hasTime },
      { times: c.times, zone: c.zone, hasTime: c.hasTime }, c.dates[0]);
  }
  const undated = qx.readCsv('close\n1\n2\n', 'undated.csv');
  assert.ok(Array.from(undated.times).every(Number.isNaN));
  assert.equal(dateText(undated, 1), '');
});

test('the API takes names in any case and refuses series that do not fit the bars', () => {
  const close = sample.close.subarray(0, 50);
  const reference = qx.compute('EMA', { close }, ['close', 12]);
  for (const [name, series] of [['ema', 'close'], ['Ema', 'CLOSE'], ['EMA', Array.from(close)]])
    assert.deepEqual(qx.compute(name, { close }, [series, 12]).values, reference.values, `${name} ${typeof series}`);
  const refusals = [
    [() => qx.compute('EMA', { close }, [close.subarray(0, 49), 12]), /^EMA: the series has 49 values; the bars are 50 \(one value per bar\)$/],
    [() => qx.compute('EMA', { close }, ['__proto__', 12]), /^EMA: no column '__proto__' for the series; the bars have close$/],
    [() => qx.compute('EMA', { close }, ['dates', 12]), /^EMA: no column 'dates'/],
    [() => qx.compute('MTM', { close }, ['close']), /^MTM: parameter 1 must be a number/],
    [() => qx.compute('VR', { close, volume: new Float32Array(49) }, [26]),
      /^the columns differ in length: volume has 49 values, the ones before it 50; give one value per bar in each$/],
    [() => qx.compute('RSI', { close }, [14]), /^RSI: no such indicator; the names are /],
    [() => qx.compute('EMA', { close }, ['close', 12], { into: new Float32Array(49) }),
      /^EMA: the values go into a Float32Array of 50 values \(one per bar\); got Float32Array of 49$/],
  ];
  for (const [call, message] of refusals) assert.throws(call, (e) => message.test(e.message), String(message));
});

test("the guide's example runs as written", async () => {
  const guide = readFileSync(join(ROOT, 'docs', 'web.md'), 'utf8');
  const example = guide.match(/```js\n([\s\S]*?)```/)[1];
  const module = join(scratch, 'guide-example.mjs');
  writeFileSync(module, example.replace("'./web/src/qxfunc.js'", JSON.stringify(join(ROOT, 'web', 'src', 'qxfunc.js'))));
  await import(module);
});
