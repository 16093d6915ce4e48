// The page in a real browser (Debian's Chromium, headless, driven by
// puppeteer-core): it loads the sample, computes the native build's numbers,
// shows refusals and the reader's messages, draws every pane, and its
// address reproduces the view. Also times the eleven indicators over a
// million bars in the page's worker (a figure, not a test).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { after, before, test } from 'node:test';

import puppeteer from 'puppeteer-core';

import { REFUSED_CASES, SAMPLE_CASES, label } from './cases.mjs';
import {
  ROOT, SAMPLE, firstDifference, qxcalcMessage, requireQxcalc, runQxcalc,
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
  server = createServer((request, response) => {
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

test('the page loads the sample, draws every pane, and each indicator gives the native values', async () => {
  const page = await openPage();
  assert.match(await page.$eval('#status', (s) => s.textContent), /sample\.csv: 2,608 bars/);
  assert.equal(await messageOf(page), '');

  // The default view: the price with two averages and two kinds of markers,
  // MTM and VR below. Each pane must show its series' colours.
  const screenshot = join(OUT, 'default-view.png');
  await page.screenshot({ path: screenshot });
  const panes = await page.evaluate(() => window.qxPage.panes());
  assert.equal(panes.length, 3);
  const png = readFileSync(screenshot).toString('base64');
  const inked = await page.evaluate(async (data, boxes) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const rgb = (hex) => [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16));
    return boxes.map(({ box, colors }) => {
      const { data: pixels } = context.getImageData(box.x, box.y, box.width, box.height);
      return colors.map((hex) => {
        const [r, g, b] = rgb(hex);
        let count = 0;
        for (let p = 0; p < pixels.length; p += 4)
          if (Math.abs(pixels[p] - r) + Math.abs(pixels[p + 1] - g) + Math.abs(pixels[p + 2] - b) < 24) ++count;
        return count;
      });
    });
  }, png, panes);
  panes.forEach((pane, k) => {
    assert.ok(pane.colors.length > 0, `pane ${k} has series`);
    inked[k].forEach((count, c) =>
      assert.ok(count > 200, `pane ${k}: ${count} pixels of ${pane.colors[c]}`));
  });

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

test('a refused request shows its reason', async () => {
  const c = REFUSED_CASES[0];
  const reason = qxcalcMessage(SAMPLE, c.args).replace(`qxcalc: ${label(c)}: refused: `, '');
  const page = await openPage(`?i=EMA,close,12&i=${c.args.join(',')}`);
  assert.equal(await messageOf(page), `${c.name}: ${reason}`);
  assert.equal(await page.$eval('.indicator .refusal', (e) => e.textContent), `${c.name}: ${reason}`);
  await page.close();
});

test("a bad CSV shows the reader's message", async () => {
  const name = 'bad.csv';
  writeFileSync(join(scratch, name),
    'date,open,high,low,close,volume\n2020-01-01,1,2,0.5,1.5,100\n2020-01-02,1,2,0.5,abc,100\n');
  const native = execFileSync('sh', ['-c', `cd "${scratch}" && "${ROOT}/build/native/qxcalc" ${name} VR 1 2>&1; true`],
    { encoding: 'utf8' }).trim();
  const page = await openPage();
  const input = await page.$('#file');
  await input.uploadFile(join(scratch, name));
  await page.waitForFunction(() => !document.getElementById('message').hidden);
  await page.evaluate(() => window.qxPage.settled());
  assert.equal(await messageOf(page), native);
  assert.match(await page.$eval('#status', (s) => s.textContent), /bad\.csv: not read/);
  await page.close();
});

test('the address reproduces the view', async () => {
  const page = await openPage('?i=DMKI,14&i=EMA,volume,26&i=VOLXG,5,0,2&view=1000,1100');
  const state = await page.evaluate(() => ({
    search: location.search,
    panes: window.qxPage.panes().length,
    rows: [...document.querySelectorAll('#values th')].map((th) => th.textContent),
  }));
  assert.equal(state.search, '?i=DMKI,14&i=EMA,volume,26&i=VOLXG,5,0,2&view=1000,1100');
  assert.equal(state.panes, 3); // price with markers, DMKI, the volume average
  assert.deepEqual(state.rows.slice(-3), ['DMKI 14', 'EMA volume 26', 'VOLXG 5 0 2']);
  await page.close();
});

test('timing: the eleven indicators over a million bars in the page', async () => {
  const page = await openPage();
  const times = await page.evaluate(() => window.qxPage.benchmark(1000000, 3));
  const best = Math.min(...times);
  const line = `all eleven indicators over 1,000,000 bars in Chromium's worker: ${best.toFixed(0)} ms (best of ${times.length})`;
  writeFileSync(join(OUT, 'benchmark.txt'), `${line}\n`);
  console.log(`; timing: ${line}`);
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
  assert.equal(pageErrors.join('\n'), '');
  await page.close();
});
