// The chart page: bars from a CSV file (the sample by default), the chosen
// indicators computed in a worker by the module's own code, the price as
// candles with the averages over it and the 0/1 signals as markers, every
// other indicator in a pane below, and a table of the values at the bar
// under the cursor. The address holds the indicators, their parameters and
// the visible bars, so that a link reproduces the view.
import {
  CandlestickSeries, CrosshairMode, LineSeries, createChart, createSeriesMarkers,
} from 'lightweight-charts';

import { floatText } from './float_text.js';
import { setUpLive } from './live_mode.js';
import { DEFAULT_VIEW, decodeView, encodeView, placement } from './view.js';

const $ = (id) => document.getElementById(id);
const COLORS = ['#2962ff', '#e65100', '#8e24aa', '#00897b', '#c2185b', '#5d4037', '#1565c0', '#ef6c00'];
const UP = '#26a69a';
const DOWN = '#ef5350';
const SIGNAL_STYLE = {
  VOLXG: { position: 'belowBar', shape: 'arrowUp', color: '#1b5e20' },
  VRXG: { position: 'aboveBar', shape: 'circle', color: '#6a1b9a' },
};

// ---- the worker ----------------------------------------------------------
const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
const pending = new Map();
let nextId = 1;
worker.onerror = (event) => {
  setMessage([`the computing worker did not start: ${event.message ?? 'this browser lacks module workers or WebAssembly'}`]);
};
worker.onmessage = ({ data }) => {
  const { resolve, reject } = pending.get(data.id);
  pending.delete(data.id);
  if (data.error !== undefined && data.results === undefined) {
    const error = new Error(data.error);
    error.name = data.errorName ?? 'Error';
    reject(error);
  } else {
    resolve(data);
  }
};
function ask(message, transfer = []) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    worker.postMessage({ id, ...message }, transfer);
  });
}

// ---- state ---------------------------------------------------------------
let definitions = []; // the eleven, from the module
let byName = new Map();
let view = decodeView(location.search) ?? structuredClone(DEFAULT_VIEW);
let source = { name: 'sample.csv', bytes: null, sample: true };
let bars = null; // { count, open, high, low, close, volume, dates, times }
let results = []; // one per view.indicators entry
let chart = null;
let paneOfIndicator = [];
let seriesColors = [];

function setStatus(text) {
  $('status').textContent = text;
}
function setMessage(lines) {
  const box = $('message');
  box.textContent = lines.join('\n');
  box.hidden = lines.length === 0;
}

// What reads each bar field, for the reader's message.
function needs() {
  const out = { close: 'the candles' };
  for (const entry of view.indicators) {
    const definition = byName.get(entry.name);
    if (!definition) continue;
    for (const field of definition.fields) out[field] ??= labelOf(entry);
    if (definition.seriesFirst && ['high', 'low', 'close', 'volume'].includes(entry.params[0]))
      out[entry.params[0]] ??= labelOf(entry);
  }
  return out;
}

export function labelOf(entry) {
  const parts = [entry.name, ...entry.params.map(String)];
  if (entry.name === 'DDEXG' && entry.options)
    parts.push(`--ext ${entry.options.ext.join(',')}`, `--data-kind ${entry.options.dataKind}`);
  return parts.join(' ');
}

// ---- reading and computing -----------------------------------------------
async function loadBars() {
  if (!source.bytes) {
    const response = await fetch(new URL('./sample.csv', import.meta.url));
    source.bytes = new Uint8Array(await response.arrayBuffer());
  }
  const copy = source.bytes.slice();
  const reply = await ask(
    { type: 'load', bytes: copy.buffer, name: source.name, needs: needs(), newestFirst: $('newest-first').checked },
    [copy.buffer],
  );
  bars = reply.bars;
  bars.times = timesOf(bars.dates);
  bars.neededKey = JSON.stringify(needs());
}

async function computeAll() {
  const reply = await ask({
    type: 'compute',
    jobs: view.indicators.map((e) => ({ name: e.name, params: e.params, options: e.options })),
  });
  results = reply.results;
  return reply.elapsed;
}

let refreshing = Promise.resolve();
function refresh({ reread = false } = {}) {
  refreshing = refreshing.then(() => doRefresh(reread)).catch((error) => {
    setMessage([error.message]);
    setStatus('');
  });
  return refreshing;
}

async function doRefresh(reread) {
  const started = performance.now();
  try {
    if (reread || !bars || bars.neededKey !== JSON.stringify(needs())) await loadBars();
  } catch (error) {
    bars = null;
    results = [];
    drawChart();
    renderControls();
    setMessage([error.message]);
    setStatus(`${source.name}: not read`);
    return;
  }
  const read = performance.now();
  const elapsed = await computeAll();
  const computed = performance.now();
  renderControls();
  setMessage(results.filter((r) => r.error).map((r) => r.error));
  if (bars.count > 200000) {
    // The chart library takes its data on this thread, about a second per
    // series for a million bars: say so before the page stops to draw.
    setStatus(`${source.name}: ${bars.count.toLocaleString('en')} bars; drawing…`);
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  }
  drawChart();
  updateAddress();
  const ms = (t) => `${t.toFixed(0)} ms`;
  setStatus(
    `${source.name}: ${bars.count.toLocaleString('en')} bars` +
      `${bars.open ? '' : ' (candles open at the previous close)'}` +
      `${bars.note ? ` (not every column read: ${bars.note})` : ''}; ` +
      `computed in ${elapsed.toFixed(1)} ms` +
      ` (read ${ms(read - started)}, computed and returned ${ms(computed - read)},` +
      ` drawn ${ms(performance.now() - computed)})`,
  );
}

// ---- dates on the time axis ----------------------------------------------
const DATE = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?$/;

// Seconds since 1970 for every bar when every date reads as one and they
// rise; otherwise the bar numbers, with the dates shown as written.
function timesOf(dates) {
  const times = new Array(dates.length);
  let previous = -Infinity;
  for (let i = 0; i < dates.length; ++i) {
    const m = DATE.exec(dates[i]);
    const t = m ? Date.UTC(+m[1], +m[2] - 1, +m[3], +(m[4] ?? 0), +(m[5] ?? 0), +(m[6] ?? 0)) / 1000 : NaN;
    if (!(t > previous)) {
      for (let j = 0; j < dates.length; ++j) times[j] = j;
      times.byIndex = true;
      return times;
    }
    times[i] = previous = t;
  }
  return times;
}

// ---- the chart -----------------------------------------------------------
// The kind of place of each indicator: while the bars and these stay, a
// new computation only replaces the data of the series already drawn.
function layoutOf() {
  return view.indicators.map((e, k) => (!results[k] || results[k].error ? 'none' : placement(e))).join(' ');
}

function pointAt(result, i) {
  const v = result.values[i];
  const time = bars.times[i];
  return result.written[i] && Number.isFinite(v) ? { time, value: v } : { time };
}

function lineData(result) {
  const data = new Array(bars.count);
  for (let i = 0; i < bars.count; ++i) data[i] = pointAt(result, i);
  return data;
}

// A file without high and low columns reads them as 0.
const hasRange = () => bars.high.some((x) => x !== 0);

function candleAt(i, range = hasRange()) {
  const open = bars.open ? bars.open[i] : i > 0 ? bars.close[i - 1] : bars.close[i];
  const close = bars.close[i];
  const time = bars.times[i];
  return range
    ? { time, open, high: bars.high[i], low: bars.low[i], close }
    : { time, open, high: Math.max(open, close), low: Math.min(open, close), close };
}

function signalMarkers() {
  const markers = [];
  view.indicators.forEach((entry, k) => {
    const result = results[k];
    if (!result || result.error || placement(entry) !== 'markers') return;
    const style = SIGNAL_STYLE[entry.name];
    for (let i = 0; i < bars.count; ++i)
      if (result.written[i] && result.values[i] === 1) markers.push({ time: bars.times[i], ...style, size: 1 });
  });
  return markers.sort((a, b) => a.time - b.time);
}

const sameBits = (a, b) =>
  a && b && !a.error && !b.error && a.values.length === b.values.length &&
  new Uint32Array(a.values.buffer).every((x, i) => x === new Uint32Array(b.values.buffer)[i]) &&
  a.written.every((w, i) => w === b.written[i]);

let drawn = null; // what the chart shows: { bars, layout, markers, lines, results }

function drawChart() {
  if (chart && drawn && drawn.bars === bars && drawn.layout === layoutOf()) {
    view.indicators.forEach((entry, k) => {
      const line = drawn.lines[k];
      if (!line) return;
      line.applyOptions({ title: labelOf(entry) });
      if (!sameBits(drawn.results[k], results[k])) line.setData(lineData(results[k]));
    });
    drawn.markers.setMarkers(signalMarkers());
    drawn.results = results;
    showValues(Number($('values').dataset.bar ?? bars.count - 1));
    return;
  }
  const keep = chart ? chart.timeScale().getVisibleLogicalRange() : null;
  if (chart) chart.remove();
  chart = null;
  paneOfIndicator = [];
  seriesColors = [];
  $('values').replaceChildren();
  if (!bars) return;
  const byIndex = bars.times.byIndex;
  chart = createChart($('chart'), {
    autoSize: true,
    layout: { background: { color: '#ffffff' }, textColor: '#333', panes: { separatorColor: '#c8c8c8' } },
    grid: { vertLines: { color: '#f0f0f0' }, horzLines: { color: '#f0f0f0' } },
    crosshair: { mode: CrosshairMode.Normal },
    rightPriceScale: { borderVisible: false },
    timeScale: {
      borderVisible: false,
      timeVisible: !byIndex && bars.dates.some((d) => d.includes(':')),
      ...(byIndex ? { tickMarkFormatter: (t) => bars.dates[t] || `#${t}` } : {}),
    },
    localization: byIndex ? { timeFormatter: (t) => bars.dates[t] || `bar ${t}` } : {},
  });
  const { count, times } = bars;
  const candles = chart.addSeries(CandlestickSeries, {
    upColor: UP, downColor: DOWN, borderVisible: false, wickUpColor: UP, wickDownColor: DOWN,
    title: 'price',
  }, 0);
  const candleData = new Array(count);
  const ranged = hasRange();
  for (let i = 0; i < count; ++i) candleData[i] = candleAt(i, ranged);
  candles.setData(candleData);
  seriesColors.push([0, UP, DOWN]);

  const lines = [];
  let nextPane = 1;
  let color = 0;
  view.indicators.forEach((entry, k) => {
    const result = results[k];
    if (!result || result.error) return;
    const where = placement(entry);
    if (where === 'markers') {
      paneOfIndicator[k] = 0;
      return;
    }
    const pane = where === 'price' ? 0 : nextPane++;
    const lineColor = COLORS[color++ % COLORS.length];
    lines[k] = chart.addSeries(LineSeries, {
      color: lineColor, lineWidth: 2, title: labelOf(entry), priceLineVisible: false, lastValueVisible: true,
    }, pane);
    lines[k].setData(lineData(result));
    paneOfIndicator[k] = pane;
    seriesColors.push([pane, lineColor]);
  });
  const markers = createSeriesMarkers(candles, signalMarkers());
  drawn = { bars, layout: layoutOf(), markers, lines, results, candles };
  // The price takes half the height or more, the panes below share the rest.
  const panes = chart.panes();
  const lower = panes.length - 1;
  panes.forEach((p, k) => p.setStretchFactor(k === 0 ? Math.max(2, lower) : 1));

  const range = keep ?? view.range;
  if (range) chart.timeScale().setVisibleLogicalRange(range);
  else chart.timeScale().setVisibleLogicalRange({ from: Math.max(0, count - 250), to: count + 5 });
  chart.timeScale().subscribeVisibleLogicalRangeChange((r) => {
    if (!r) return;
    view.range = { from: Math.round(r.from), to: Math.round(r.to) };
    scheduleAddress();
  });
  chart.subscribeCrosshairMove((param) => {
    const i = param.logical === undefined ? count - 1 : Math.round(param.logical);
    showValues(Math.min(count - 1, Math.max(0, i)));
  });
  showValues(count - 1);
}

// ---- the table of values under the cursor --------------------------------
function showValues(i) {
  const rows = [['bar', `${i}`], [bars.dateHeader || 'date', bars.dates[i] || '—']];
  if (bars.open) rows.push(['open', floatText(bars.open[i])]);
  for (const f of ['high', 'low', 'close', 'volume']) rows.push([f, floatText(bars[f][i])]);
  view.indicators.forEach((entry, k) => {
    const r = results[k];
    const text = !r || r.error ? 'refused' : r.written[i] ? floatText(r.values[i]) : '—';
    rows.push([labelOf(entry), text]);
  });
  const table = $('values');
  table.replaceChildren(
    ...rows.map(([name, value]) => {
      const tr = document.createElement('tr');
      const th = document.createElement('th');
      th.textContent = name;
      const td = document.createElement('td');
      td.textContent = value;
      tr.append(th, td);
      return tr;
    }),
  );
  table.dataset.bar = String(i);
}

// ---- the address ---------------------------------------------------------
let addressTimer = 0;
function scheduleAddress() {
  clearTimeout(addressTimer);
  addressTimer = setTimeout(updateAddress, 250);
}
function updateAddress() {
  const search = encodeView(view);
  if (search !== location.search) history.replaceState(null, '', `${location.pathname}${search}`);
  $('link').href = location.href;
}

// ---- the controls --------------------------------------------------------
function renderControls() {
  const list = $('indicators');
  list.replaceChildren();
  view.indicators.forEach((entry, k) => {
    const definition = byName.get(entry.name);
    const row = document.createElement('div');
    row.className = 'indicator';
    const name = document.createElement('strong');
    name.textContent = entry.name;
    name.title = `${definition.title}: ${definition.output}`;
    row.append(name);
    definition.parameters.forEach((p, slot) => {
      const label = document.createElement('label');
      label.textContent = `${p.symbol} `;
      label.title = p.meaning;
      let input;
      if (slot === 0 && definition.seriesFirst) {
        input = document.createElement('select');
        for (const column of ['close', 'open', 'high', 'low', 'volume']) input.add(new Option(column, column));
        input.value = entry.params[0];
      } else {
        input = document.createElement('input');
        input.type = 'number';
        input.step = p.whole ? '1' : 'any';
        input.value = String(entry.params[slot]);
      }
      input.addEventListener('change', () => {
        entry.params[slot] = input.tagName === 'SELECT' ? input.value : Number(input.value);
        refresh();
      });
      label.append(input);
      row.append(label);
    });
    if (entry.name === 'DDEXG') {
      const extras = [['V1', 'extValue1', (v) => (entry.options.ext[0] = v), entry.options.ext[0]],
        ['V2', 'extValue2', (v) => (entry.options.ext[1] = v), entry.options.ext[1]],
        ['K', 'data kind', (v) => (entry.options.dataKind = Math.trunc(v)), entry.options.dataKind]];
      for (const [symbol, meaning, set, value] of extras) {
        const label = document.createElement('label');
        label.textContent = `${symbol} `;
        label.title = meaning;
        const input = document.createElement('input');
        input.type = 'number';
        input.step = 'any';
        input.value = String(value);
        input.addEventListener('change', () => {
          set(Number(input.value));
          refresh();
        });
        label.append(input);
        row.append(label);
      }
    }
    const remove = document.createElement('button');
    remove.textContent = '×';
    remove.title = 'remove';
    remove.addEventListener('click', () => {
      view.indicators.splice(k, 1);
      refresh();
    });
    row.append(remove);
    const error = results[k]?.error;
    if (error) {
      const why = document.createElement('div');
      why.className = 'refusal';
      why.textContent = error;
      row.append(why);
    }
    list.append(row);
  });
}

function setUpControls() {
  const add = $('add-name');
  for (const d of definitions) add.add(new Option(`${d.name}: ${d.title}`, d.name));
  $('add').addEventListener('click', () => {
    view.indicators.push(structuredClone(DEFAULT_VIEW.defaults[add.value]));
    refresh();
  });
  $('file').addEventListener('change', async () => {
    const file = $('file').files[0];
    if (!file) return;
    source = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()), sample: false };
    view.range = null;
    if (chart) chart.remove();
    chart = null;
    refresh({ reread: true });
  });
  $('sample').addEventListener('click', () => {
    source = { name: 'sample.csv', bytes: null, sample: true };
    view.range = null;
    if (chart) chart.remove();
    chart = null;
    refresh({ reread: true });
  });
  $('fit').addEventListener('click', () => chart?.timeScale().fitContent());
  $('newest-first').addEventListener('change', () => {
    view.range = null;
    drawn = null;
    refresh({ reread: true });
  });
}

// ---- start ---------------------------------------------------------------
const ready = (async () => {
  definitions = (await ask({ type: 'indicators' })).indicators;
  byName = new Map(definitions.map((d) => [d.name, d]));
  view.indicators = view.indicators.filter((e) => byName.has(e.name));
  setUpControls();
  setUpLive({
    ask, refresh, drawChart, lineData, pointAt, candleAt, signalMarkers, showValues, setStatus,
    get view() { return view; },
    drawn: () => drawn,
    get bars() { return bars; },
    set bars(b) { bars = b; },
    get results() { return results; },
    set results(r) { results = r; },
  });
  await refresh({ reread: true });
})();

// For the browser tests, and for anyone checking numbers in the console:
// values come back as their bits, which survive any copying exactly.
window.qxPage = {
  ready,
  settled: () => refreshing,
  async compute(name, params, options) {
    const reply = await ask({ type: 'compute', jobs: [{ name, params, options }] });
    const r = reply.results[0];
    if (r.error) return { error: r.error };
    return {
      bits: Array.from(new Uint32Array(r.values.buffer)),
      written: Array.from(r.written),
      returned: r.returned,
      lookback: r.lookback,
    };
  },
  // Live mode: what the page's streams hold (from the worker), and what
  // the page shows (the results it redrew from their changes), as bits.
  async liveBits() {
    return (await ask({ type: 'live-bits' })).bits;
  },
  shownBits() {
    return results.map((r) => (r.error ? null : {
      bits: Array.from(new Uint32Array(r.values.buffer, 0, bars.count)),
      written: Array.from(r.written.subarray(0, bars.count)),
    }));
  },
  async benchmark(count, repetitions) {
    const jobs = definitions.map((d) => ({ ...DEFAULT_VIEW.defaults[d.name] }));
    return (await ask({ type: 'benchmark', count, repetitions, jobs })).times;
  },
  panes() {
    if (!chart) return [];
    return chart.panes().map((p, k) => {
      const box = p.getHTMLElement().getBoundingClientRect();
      return {
        index: k,
        box: { x: box.x, y: box.y, width: box.width, height: box.height },
        colors: seriesColors.filter(([pane]) => pane === k).flatMap(([, ...c]) => c),
      };
    });
  },
  hover(index) {
    showValues(index);
  },
};
