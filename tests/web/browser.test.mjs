// The page in a real browser (Debian's Chromium, headless, driven by
// puppeteer-core): it loads the sample, computes the native build's numbers,
// shows refusals and the reader's messages, draws every pane with the
// newest candles clear of the tags, labels its time axis, refuses a file
// past its limit, and its address reproduces the view, or says what of it
// the page could not use. Also times the eleven indicators and a file of a
// million bars in the page (figures, not tests).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import {
  closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync, writeSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { after, before, test } from 'node:test';

import puppeteer from 'puppeteer-core';

import { inPageTerms } from '../../web/src/reading.js';
import { REFUSED_CASES, SAMPLE_CASES, label } from './cases.mjs';
import {
  QXCALC, ROOT, SAMPLE, firstDifference, qxcalcMessage, requireQxcalc, runQxcalc,
} from './native.mjs';

const WEB = join(ROOT, 'web');
const OUT = join(ROOT, 'build', 'web');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.csv': 'text/csv', '.map': 'application/json' };

function chromium() {
  if (process.env.QX_CHROMIUM) return process.env.QX_CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    return '/usr/bin/chromium';
  }
}

let server;
let origin;
let browser;
let profile;
let scratch;
const pageErrors = [];

before(async () => {
  requireQxcalc();
  if (!existsSync(join(WEB, 'dist', 'main.js'))) throw new Error('web/dist is missing: run scripts/build.sh');
  // Room in the request line for the longest links the tests send.
  server = createServer({ maxHeaderSize: 1 << 20 }, (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(WEB, path.endsWith('/') ? `${path}index.html` : path);
    if (!file.startsWith(WEB) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  profile = mkdtempSync(join(tmpdir(), 'qxfunc-chromium-'));
  scratch = mkdtempSync(join(tmpdir(), 'qxfunc-web-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args });
  mkdirSync(OUT, { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.close();
  for (const dir of [profile, scratch]) if (dir) rmSync(dir, { recursive: true, force: true });
});

async function openPage(search = '') {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(`${origin}/index.html${search}`);
  await page.evaluate(async () => {
    await window.qxPage.ready;
    await window.qxPage.settled();
  });
  return page;
}

const messageOf = (page) => page.$eval('#message', (box) => (box.hidden ? '' : box.textContent));
const statusOf = (page) => page.$eval('#status', (s) => s.textContent);

// Opens a file through the page's file control and waits until it is read
// or refused.
async function upload(page, file) {
  const before = await statusOf(page);
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction((old) => {
    const text = document.getElementById('status').textContent;
    return text !== old && !/reading|^$/.test(text);
  }, { timeout: 60000 }, before);
  await page.evaluate(() => window.qxPage.settled());
}

// Does `act` and waits until the status or the message changes and the
// page has settled.
async function afterChange(page, act) {
  const shown = "document.getElementById('status').textContent + document.getElementById('message').textContent";
  const before = await page.evaluate(shown);
  await act();
  await page.waitForFunction(`${shown} !== ${JSON.stringify(before)}`);
  await page.evaluate(() => window.qxPage.settled());
}

// How many pixels of each colour each box of a screenshot holds.
async function inkIn(page, screenshot, boxes) {
  const png = readFileSync(screenshot).toString('base64');
  return page.evaluate(async (data, list) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const rgb = (hex) => [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16));
    return list.map(({ box, colors }) => {
      const { data: pixels } = context.getImageData(box.x, box.y, Math.max(1, box.width), Math.max(1, box.height));
      return colors.map((hex) => {
        const [r, g, b] = rgb(hex);
        let count = 0;
        for (let p = 0; p < pixels.length; p += 4)
          if (Math.abs(pixels[p] - r) + Math.abs(pixels[p + 1] - g) + Math.abs(pixels[p + 2] - b) < 24) ++count;
        return count;
      });
    });
  }, png, boxes);
}

const UP = '#26a69a';
const DOWN = '#ef5350';

test('the page loads the sample, draws every pane, and each indicator gives the native values', async () => {
  const page = await openPage();
  assert.match(await statusOf(page), /sample\.csv: 2,608 bars/);
  assert.equal(await messageOf(page), '');

  // The default view: the price with two averages and two kinds of markers,
  // the volume, MTM and VR below. Each pane must show its series' colours.
  const screenshot = join(OUT, 'default-view.png');
  await page.screenshot({ path: screenshot });
  const layout = await page.evaluate(() => window.qxPage.layout());
  assert.equal(layout.panes.length, 4);
  const inked = await inkIn(page, screenshot, layout.panes);
  layout.panes.forEach((pane, k) => {
    assert.ok(pane.colors.length > 0, `pane ${k} has series`);
    inked[k].forEach((count, c) =>
      assert.ok(count > 200, `pane ${k}: ${count} pixels of ${pane.colors[c]}`));
  });

  // The newest candles stay clear: every tag of a latest value sits on the
  // scale, right of the bars, and the last candle's own column shows it.
  const plotRight = layout.plot.x + layout.plot.width;
  for (const tag of layout.tags) assert.ok(tag.x >= plotRight, `a tag at x=${tag.x} over the bars (they end at ${plotRight})`);
  assert.ok(layout.lastBarX < plotRight - 10, `the last bar at ${layout.lastBarX} is at the edge ${plotRight}`);
  const price = layout.panes[0].box;
  const [[up, down]] = await inkIn(page, screenshot,
    [{ box: { x: Math.round(layout.lastBarX) - 1, y: price.y, width: 3, height: price.height }, colors: [UP, DOWN] }]);
  assert.ok(up + down > 3, `the last candle's column holds ${up + down} candle pixels`);

  const expected = runQxcalc(SAMPLE, SAMPLE_CASES);
  for (const [k, c] of SAMPLE_CASES.entries()) {
    const got = await page.evaluate((...a) => window.qxPage.compute(...a), c.name, c.params, c.options);
    const computed = {
      values: new Float32Array(new Uint32Array(got.bits).buffer),
      written: Uint8Array.from(got.written),
    };
    assert.equal(firstDifference(computed, expected[k]), null, label(c));
    assert.deepEqual([got.returned, got.lookback], [expected[k].returned, expected[k].lookback], label(c));
  }
  await page.close();
});

test('recomputed after each change, the page shows what a fresh computation gives', async () => {
  // The later results are written into the buffers of earlier ones, which
  // the page hands back to the worker: none of them may show through.
  const page = await openPage('?i=MTM,10&i=EMA,close,12&i=VR,26');
  const setPeriod = (k, value) => afterChange(page, () => page.evaluate((row, v) => {
    const input = document.querySelectorAll('.indicator')[row].querySelector('input');
    input.value = String(v);
    input.dispatchEvent(new Event('change'));
  }, k, value));
  for (const [k, value] of [[0, 3], [1, 40], [0, 25], [2, 5], [0, 3]]) {
    await setPeriod(k, value);
    const { shown, fresh } = await page.evaluate(async () => {
      const periods = [...document.querySelectorAll('.indicator')].map((row) => Number(row.querySelector('input').value));
      const params = [[periods[0]], ['close', periods[1]], [periods[2]]];
      return {
        shown: window.qxPage.shownBits(),
        fresh: await Promise.all(['MTM', 'EMA', 'VR'].map((name, j) => window.qxPage.compute(name, params[j]))),
      };
    });
    shown.forEach((r, j) => assert.deepEqual(r, { bits: fresh[j].bits, written: fresh[j].written },
      `indicator ${j} after setting ${k} to ${value}`));
  }
  const { drawn, afresh } = await page.evaluate(() => window.qxPage.drawnAndAfresh());
  assert.equal(drawn, afresh);
  assert.equal(pageErrors.join('\n'), '');
  await page.close();
});

test('each pane is titled with its label, and its reference level is drawn across it', async () => {
  const page = await openPage('?i=MTM,10&i=CYOVAR,5,10,20,60&i=VR,26&i=VROC,12&i=KSTVAR,5,10,20,60');
  const screenshot = join(OUT, 'levels-view.png');
  await page.screenshot({ path: screenshot });
  const layout = await page.evaluate(() => window.qxPage.layout());
  assert.deepEqual(layout.panes.map((p) => [p.title, p.levels.map((l) => l.value)]), [
    ['sample.csv', []], ['volume', []], ['MTM(10)', [100]], ['CYOVAR(5,10,20,60)', [100]], ['VR(26)', [70]],
    ['VROC(12)', [0]], ['KSTVAR(5,10,20,60)', [0]],
  ]);
  const plot = layout.plot;
  const titles = await inkIn(page, screenshot, layout.panes.map((p) =>
    ({ box: { x: p.box.x, y: p.box.y, width: 140, height: 20 }, colors: ['#333333'] })));
  titles.forEach(([ink], k) => assert.ok(ink > 15, `pane ${k}: ${ink} pixels of its title`));
  const levels = layout.panes.flatMap((p) => p.levels.map((l) => ({
    box: { x: plot.x, y: Math.round(l.y) - 1, width: plot.width, height: 3 }, colors: ['#9e9e9e'],
  })));
  const inked = await inkIn(page, screenshot, levels);
  inked.forEach(([ink], k) => assert.ok(ink > plot.width / 4, `level ${k}: ${ink} pixels of the dashed line`));
  await page.close();
});

test('a refused request shows its reason', async () => {
  const c = REFUSED_CASES[0];
  const reason = qxcalcMessage(SAMPLE, c.args).replace(`qxcalc: ${label(c)}: refused: `, '');
  const page = await openPage(`?i=EMA,close,12&i=${c.args.join(',')}`);
  assert.equal(await messageOf(page), `${c.name}: ${reason}`);
  assert.equal(await page.$eval('.indicator .refusal', (e) => e.textContent), `${c.name}: ${reason}`);
  await page.close();
});

test("a bad CSV shows the reader's message, in the words of the page's controls", async () => {
  const files = {
    'bad.csv': 'date,open,high,low,close,volume\n2020-01-01,1,2,0.5,1.5,100\n2020-01-02,1,2,0.5,abc,100\n',
    'backwards.csv': 'date,close\n2020-01-03,1\n2020-01-02,2\n2020-01-01,3\n',
  };
  const page = await openPage('?i=MTM,1');
  for (const [name, text] of Object.entries(files)) {
    writeFileSync(join(scratch, name), text);
    const native = execFileSync('sh', ['-c', `cd "${scratch}" && "${ROOT}/build/native/qxcalc" ${name} MTM 1 2>&1; true`],
      { encoding: 'utf8' }).trim();
    await upload(page, join(scratch, name));
    assert.equal(await messageOf(page), native.replace('--newest-first', '"newest first"'), name);
    assert.match(await statusOf(page), new RegExp(`${name.replace('.', '\\.')}: not read`));
  }
  // The control the message names reads the file.
  await page.click('#newest-first');
  await page.waitForFunction(() => /3 bars/.test(document.getElementById('status').textContent));
  assert.equal(await messageOf(page), '');
  await page.close();
});

test('the reading controls read what the defaults refuse, and the messages name them', async () => {
  writeFileSync(join(scratch, 'quotes.csv'), 'Date,Last,Vol\n2025-01-02,"1,234.5",1000\n2025-01-03,1240.25,1200\n');
  const page = await openPage('?i=MTM,1');
  await upload(page, join(scratch, 'quotes.csv'));
  assert.equal(await messageOf(page),
    'quotes.csv:1: no close column (the candles reads it); the columns are Date, Last, Vol; "columns: close" reads another');
  const changed = (act) => afterChange(page, act);
  await changed(() => page.select('select[data-role="close"]', 'Last'));
  assert.equal(await messageOf(page),
    "quotes.csv:2: column 2 (Last): not a number: '1,234.5' (digits grouped in threes: \"thousands grouping\" reads them)");
  await changed(() => page.click('#thousands'));
  assert.equal(await messageOf(page), '');
  assert.match(await statusOf(page), /quotes\.csv: 2 bars/);
  const rows = await page.evaluate(() => [...document.querySelectorAll('#values tr')].map((tr) => tr.textContent));
  assert.ok(rows.includes('close1240.25') && rows.includes('MTM(1)100.465775'), rows.join(' | '));
  await page.evaluate(() => window.qxPage.hover(0));
  assert.ok((await page.evaluate(() => document.getElementById('values').textContent)).includes('close1234.5'));

  // Dates that read month first and day first alike: the message names an
  // option of the "date form" control, and that option reads them.
  const files = join(ROOT, 'tests', 'reading', 'files');
  await upload(page, join(files, 'day_or_month.csv'));
  const message = await messageOf(page);
  assert.equal(message,
    inPageTerms(spawnSync(QXCALC, ['day_or_month.csv', 'MTM', '1'], { cwd: files, encoding: 'utf8' }).stderr.trim()));
  const [, form] = message.match(/or "date form: ([^"]+)" says which$/);
  const offered = await page.$$eval('#date-format option', (options) => options.map((o) => o.value));
  assert.ok(offered.includes(form), `${form} among ${offered.join(' ')}`);
  await changed(() => page.select('#date-format', form));
  assert.equal(await messageOf(page), '');
  const dates = await page.evaluate(() => [0, 2].map((i) => {
    window.qxPage.hover(i);
    return document.querySelectorAll('#values tr')[1].textContent;
  }));
  assert.deepEqual(dates, ['date2024-02-01', 'date2024-04-01']);

  await page.close();

  // Missing values: each policy as qxcalc's --missing, with qxcalc's
  // warnings, and what a gap does to each average over a column.
  const averages = ['high', 'low', 'close', 'volume'].flatMap((f) => ['EMA', '--series', f, '1']);
  const native = (flags) => spawnSync(QXCALC, [...flags, 'several_missing.csv', ...averages], { cwd: files, encoding: 'utf8' });
  const gaps = await openPage(`?${['high', 'low', 'close', 'volume'].map((f) => `i=EMA,${f},1`).join('&')}`);
  await upload(gaps, join(files, 'several_missing.csv'));
  const changes = (act) => afterChange(gaps, act);
  for (const [policy, bars] of [['nan', 4], ['drop', 2], ['previous', 4]]) {
    if (policy !== 'nan') await changes(() => gaps.select('#missing', policy));
    const warnings = native(['--missing', policy]).stderr.trim().split('\n')
      .map((l) => inPageTerms(l.replace('qxcalc: warning: ', '')));
    assert.match(await statusOf(gaps), new RegExp(`several_missing\\.csv: ${bars} bars`), policy);
    assert.deepEqual((await messageOf(gaps)).split('\n'), warnings, policy);
  }
  await changes(() => gaps.select('#missing', 'error'));
  assert.equal(await messageOf(gaps), inPageTerms(native(['--missing', 'error']).stderr.trim()));
  await gaps.close();
});

// Business days from 2025-01-01 to 2025-12-31.
function yearOfDays() {
  const rows = [];
  for (let t = Date.UTC(2025, 0, 1); t <= Date.UTC(2025, 11, 31); t += 86400000) {
    const day = new Date(t);
    if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
    rows.push({ date: day.toISOString().slice(0, 10), seconds: t / 1000 });
  }
  return rows;
}

test("the time axis: every month and the year of a year of days, in the file's own time", async () => {
  const days = yearOfDays();
  const bar = (k) => `${(50 + Math.sin(k / 9)).toFixed(2)},${1000 + k}`;
  const months = ['Jan 2025', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const cases = [
    { name: 'days.csv', header: 'date,close,volume', rows: days.map((d, k) => `${d.date},${bar(k)}`), marks: months, zone: '' },
    { name: 'epoch.csv', header: 'time,close,volume', rows: days.map((d, k) => `${d.seconds},${bar(k)}`), marks: months, zone: 'UTC' },
    { name: 'utc.csv', header: 'date,close,volume', rows: days.map((d, k) => `${d.date}T00:00:00Z,${bar(k)}`), marks: months, zone: 'UTC' },
    // Minute bars at 09:30 in a zone an hour east of UTC: the axis shows
    // 09:30 as written, and the zone.
    { name: 'offset.csv', header: 'date,close,volume',
      rows: Array.from({ length: 200 }, (_, k) => `2025-03-03T${String(9 + Math.floor((30 + k) / 60)).padStart(2, '0')}:` +
        `${String((30 + k) % 60).padStart(2, '0')}:00+01:00,${bar(k)}`),
      marks: ['3 Mar 2025 09:30', '10:00', '11:00'], zone: 'UTC+01:00' },
  ];
  const page = await openPage('?i=MTM,10');
  for (const c of cases) {
    writeFileSync(join(scratch, c.name), `${c.header}\n${c.rows.join('\n')}\n`);
    await upload(page, join(scratch, c.name));
    assert.equal(await messageOf(page), '', c.name);
    await page.click('#fit');
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
    const layout = await page.evaluate(() => window.qxPage.layout());
    const texts = layout.marks.map((m) => m.text);
    if (c.name !== 'offset.csv') assert.deepEqual(texts, c.marks, c.name);
    else for (const text of c.marks) assert.ok(texts.includes(text), `${c.name}: ${texts.join(' ')}`);
    assert.deepEqual(layout.marks.map((m) => m.x), layout.marks.map((m) => m.x).sort((a, b) => a - b));
    const rows = await page.evaluate(() => [...document.querySelectorAll('#values tr')].map((tr) => tr.textContent));
    assert.equal(rows[1].includes(c.zone ? `(${c.zone})` : '('), Boolean(c.zone), `${c.name}: ${rows[1]}`);
  }
  const rows = await page.evaluate(() => [...document.querySelectorAll('#values tr')].map((tr) => tr.textContent));
  assert.equal(rows[1], 'date (UTC+01:00)2025-03-03 12:49');
  await page.screenshot({ path: join(OUT, 'offset-view.png') });
  await page.close();
});

test('a file past the limit is refused with the limit, and the page still answers', async () => {
  const rows = (count) => Array.from({ length: count }, (_, k) => `${1700000000 + 60 * k},${(50 + Math.sin(k)).toFixed(2)}`);
  writeFileSync(join(scratch, 'over.csv'), `time,close\n${rows(1001).join('\n')}\n`);
  writeFileSync(join(scratch, 'under.csv'), `time,close\n${rows(1000).join('\n')}\n`);
  const page = await openPage('?i=MTM,10&maxbars=1000');
  await upload(page, join(scratch, 'over.csv'));
  assert.equal(await messageOf(page),
    'over.csv: more than 1,000 bars, the most this page holds; for a file this long use qxcalc ' +
    '(qxcalc over.csv MTM 10 > out.csv), or open a part of the file');
  await upload(page, join(scratch, 'under.csv'));
  assert.match(await statusOf(page), /under\.csv: 1,000 bars/);
  assert.equal(await messageOf(page), '');
  assert.match(await page.evaluate(() => location.search), /maxbars=1000/);
  await page.close();
});

test('every address gives a working page, and says what of it was left out', async () => {
  const many = Array.from({ length: 3000 }, (_, k) => `i=MTM,${k + 1}`).join('&');
  const cases = [
    ['?view=10,5', /view=10,5: the first bar must come before the last; showing the latest bars/],
    ['?view=1e308,-1e308', /view=1e308,-1e308: a bar number beyond 1,000,000,000; showing the latest bars/],
    ['?i=EMA,dates,12', /i=EMA,dates,12: the series of EMA is one of close, open, high, low, volume, not 'dates'/],
    ['?i=EMA,__proto__,12', /i=EMA,__proto__,12: the series of EMA is one of close.*not '__proto__'/],
    ['?i=RSI,14', /i=RSI,14: no indicator RSI; the names are /],
    ['?i=MTM,abc', /i=MTM,abc: parameter 1 of MTM is not a number: 'abc'/],
    ['?i=MTM,10,20,30,40,50', /i=MTM,10,20,30,40,50: MTM takes 1 parameters; the other 4 left out/],
    ['?maxbars=-5', /maxbars=-5: not a whole number from 1 to 2,000,000/],
    [`?${many}`, /3000 indicators in the address; the page shows at most 24: the last 2976 left out/],
  ];
  for (const [search, problem] of cases) {
    const page = await openPage(search);
    const status = await statusOf(page);
    assert.match(status, /sample\.csv: 2,608 bars/, search.slice(0, 60));
    assert.match(status, problem, search.slice(0, 60));
    const layout = await page.evaluate(() => window.qxPage.layout());
    assert.ok(layout.range.from < layout.range.to && layout.range.to > 0 && layout.range.from < 2608, search.slice(0, 60));
    await page.close();
  }
  assert.equal(pageErrors.join('\n'), '');
});

test('the address reproduces the view', async () => {
  const page = await openPage('?i=DMKI,14&i=EMA,volume,26&i=VOLXG,5,0,2&view=1000,1100');
  const state = await page.evaluate(() => ({
    search: location.search,
    panes: window.qxPage.layout().panes.length,
    rows: [...document.querySelectorAll('#values th')].map((th) => th.textContent),
  }));
  assert.equal(state.search, '?i=DMKI,14&i=EMA,volume,26&i=VOLXG,5,0,2&view=1000,1100');
  assert.equal(state.panes, 4); // price with markers, volume, DMKI, the volume average
  assert.deepEqual(state.rows.slice(-3), ['DMKI(14)', 'EMA(volume,26)', 'VOLXG(5,0,2)']);
  await page.close();
});

// A file of `count` minute bars, about 50 bytes a bar, written a part at
// a time.
function writeMinuteBars(file, count) {
  const out = openSync(file, 'w');
  let parts = ['date,open,high,low,close,volume\n'];
  let price = 100;
  const start = Date.UTC(2020, 0, 1, 9, 30) / 1000;
  for (let i = 0; i < count; ++i) {
    const open = price;
    price = Math.max(1, price + Math.sin(i * 0.37) * 0.2 + Math.cos(i * 0.011) * 0.05);
    const t = new Date((start + i * 60) * 1000).toISOString().slice(0, 16).replace('T', ' ');
    parts.push(`${t},${open.toFixed(2)},${(Math.max(open, price) + 0.1).toFixed(2)},` +
      `${(Math.min(open, price) - 0.1).toFixed(2)},${price.toFixed(2)},${1000 + (i % 977)}\n`);
    if (parts.length === 100000 || i === count - 1) {
      writeSync(out, parts.join(''));
      parts = [];
    }
  }
  closeSync(out);
}

test('a file of 200 MB, twice the limit, is refused with the limit while it is read, and the page still answers', async () => {
  const file = join(scratch, 'four-million.csv');
  writeMinuteBars(file, 4000000);
  const page = await openPage('?i=MTM,10');
  const started = Date.now();
  await upload(page, file);
  const took = Date.now() - started;
  assert.equal(await messageOf(page),
    'four-million.csv: more than 2,000,000 bars, the most this page holds; for a file this long use qxcalc ' +
    '(qxcalc four-million.csv MTM 10 > out.csv), or open a part of the file');
  assert.match(await statusOf(page), /four-million\.csv: not read/);
  rmSync(file);
  await page.click('#sample');
  await page.waitForFunction(() => /sample\.csv: 2,608 bars/.test(document.getElementById('status').textContent));
  const memory = (await page.evaluate(() => window.qxPage.lastLoad())).memory;
  writeFileSync(join(OUT, 'refusal.txt'), `a file of 4,000,000 minute bars (200 MB) refused in ${took} ms; ` +
    `the worker's memory after it and the sample: ${(memory / 2 ** 20).toFixed(0)} MB\n`);
  assert.equal(pageErrors.join('\n'), '');
  await page.close();
});

test('timing: the eleven indicators, and a million minute bars from the file to the screen', async (t) => {
  const page = await openPage();
  const lines = [];
  const file = join(scratch, 'million.csv');
  writeMinuteBars(file, 1000000);
  await upload(page, file);
  assert.match(await statusOf(page), /million\.csv: 1,000,000 bars/);
  const load = await page.evaluate(() => window.qxPage.lastLoad());
  const zoom = await page.evaluate(() => window.qxPage.timeZoom());
  const size = (readFileSync(file).length / 1e6).toFixed(0);
  lines.push(`a file of 1,000,000 minute bars (${size} MB) from choosing it to the chart: ${(load.drawn - load.chosen).toFixed(0)} ms`);
  lines.push(`drawing a frame of all 1,000,000 bars: ${zoom.all.toFixed(1)} ms; of the latest 250: ${zoom.latest.toFixed(1)} ms`);
  lines.push(`the worker's memory after reading it: ${(load.memory / 2 ** 20).toFixed(0)} MB`);

  // Zoomed out to every bar, many bars to a pixel: the table still shows
  // the one bar under the cursor, as the file wrote it.
  await page.click('#fit');
  const plot = (await page.evaluate(() => window.qxPage.layout())).plot;
  const rows = readFileSync(file, 'utf8').split('\n');
  for (const share of [0.2, 0.7]) {
    await page.mouse.move(plot.x + plot.width * share, plot.y + plot.height / 3);
    await page.waitForFunction(() => document.getElementById('values').dataset.bar !== '999999');
    const shown = await page.evaluate(() => ({
      bar: Number(document.getElementById('values').dataset.bar),
      close: [...document.querySelectorAll('#values tr')].find((tr) => tr.firstChild.textContent === 'close').lastChild.textContent,
    }));
    const [, , , , close] = rows[shown.bar + 1].split(',');
    assert.equal(Number(shown.close), Number(close), `bar ${shown.bar}`);
  }
  const times = await page.evaluate(() => window.qxPage.benchmark(1000000, 3));
  lines.unshift(`all eleven indicators over 1,000,000 bars in Chromium's worker: ${Math.min(...times).toFixed(0)} ms ` +
    `(best of ${times.length})`);
  writeFileSync(join(OUT, 'benchmark.txt'), `${lines.join('\n')}\n`);
  t.diagnostic(`timing: ${lines.join('; ')}`);
  assert.equal(pageErrors.join('\n'), '');
  await page.close();
});

test('live mode: after replaying the bars as ticks the page shows the batch values', async () => {
  const name = 'live.csv';
  const rows = readFileSync(SAMPLE, 'utf8').split('\n').slice(0, 301);
  writeFileSync(join(scratch, name), `${rows.join('\n')}\n`);
  const page = await openPage('?i=MTM,10&i=VROC,12&i=VR,26&i=VRXG,26,6&i=VOLXG,5,-2,1.5' +
    '&i=CYOVAR,5,10,20,30&i=KSTVAR,5,10,20,30&i=DMKI,14&i=EMA,close,50&i=DMA,close,0.2' +
    '&i=DDEXG,7,0,0,0,2');
  const input = await page.$('#file');
  await input.uploadFile(join(scratch, name));
  await page.waitForFunction(() => /live\.csv: 300 bars/.test(document.getElementById('status').textContent));
  await page.evaluate(() => window.qxPage.settled());
  await page.select('#live-speed', '250');
  await page.select('#live-ticks', '4');
  await page.click('#live');
  await page.waitForFunction(() => /live replay: 300 bars, 4 ticks each: done/
    .test(document.getElementById('status').textContent), { timeout: 60000 });
  const { shown, streams, batch } = await page.evaluate(async () => {
    const entries = new URLSearchParams(location.search).getAll('i');
    const jobs = entries.map((e) => e.split(','));
    const batches = [];
    for (const [n, ...w] of jobs) {
      const numbers = w.map((x) => (Number.isNaN(Number(x)) ? x : Number(x)));
      const options = n === 'DDEXG' ? { ext: numbers.slice(2, 4), dataKind: numbers[4] } : {};
      batches.push(await window.qxPage.compute(n, n === 'DDEXG' ? numbers.slice(0, 2) : numbers, options));
    }
    return { shown: window.qxPage.shownBits(), streams: await window.qxPage.liveBits(), batch: batches };
  });
  assert.equal(shown.length, 11);
  batch.forEach((b, k) => {
    assert.ok(!b.error, b.error);
    assert.deepEqual(shown[k].written, b.written, `indicator ${k}: written positions`);
    // Where nothing is written the page shows no value (DDEXG's batch
    // holds the zero it started from there).
    const only = (bits) => bits.map((x, i) => (b.written[i] ? x : null));
    assert.deepEqual(only(shown[k].bits), only(b.bits), `indicator ${k}: the page's values`);
    assert.deepEqual(only(streams[k].bits), only(b.bits), `indicator ${k}: the stream's values`);
    assert.equal(streams[k].returned, b.returned, `indicator ${k}: returned`);
  });
  // The chart worked again only where positions changed, and drew what a
  // chart made afresh over the same bars draws.
  const work = await page.evaluate(() => window.qxPage.liveWork());
  assert.ok(work.written * 3 < work.everything,
    `the replay wrote ${work.written} positions; redrawing every bar each frame writes ${work.everything}`);
  const layout = await page.evaluate(() => window.qxPage.layout());
  assert.ok(layout.lastBarX > layout.plot.x && layout.lastBarX < layout.plot.x + layout.plot.width,
    `the view did not follow the newest bar (at ${layout.lastBarX})`);
  const { drawn, afresh } = await page.evaluate(() => window.qxPage.drawnAndAfresh());
  assert.ok(drawn === afresh, 'the chart after the replay differs from the same chart drawn afresh');

  // Stopped midway, the page shows the whole file again.
  await page.select('#live-speed', '10');
  await page.click('#live');
  await page.waitForFunction(() => /live replay: bar/.test(document.getElementById('status').textContent));
  await page.click('#live');
  await page.evaluate(() => window.qxPage.settled());
  assert.match(await statusOf(page), /live\.csv: 300 bars/);
  assert.equal(await page.$eval('#values', (t) => t.dataset.bar), '299');
  const whole = await page.evaluate(() => window.qxPage.shownBits());
  whole.forEach((w, k) => assert.deepEqual(w.written, batch[k].written, `indicator ${k} after the stop`));
  assert.equal(pageErrors.join('\n'), '');
  await page.close();
});
