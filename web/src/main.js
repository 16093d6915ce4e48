// The chart page: bars from a CSV file (the sample by default) read and
// computed in a worker by the module's own code, drawn by chart.js, with
// the controls and the table of values beside it. The address holds the
// indicators, their parameters and the visible bars, so that a link
// reproduces the view.
import { Chart } from './chart.js';
import { chartModel } from './chart_model.js';
import { renderColumnChoices, renderIndicators } from './controls.js';
import { setUpLive } from './live_mode.js';
import { maxBarsOf } from './limits.js';
import { gapWarnings, headerColumns, inPageTerms, readingOptions } from './reading.js';
import { showValues } from './values_table.js';
import { DEFAULT_VIEW, decodeView, encodeView } from './view.js';
import { startWorker } from './worker_client.js';
import { writtenMask } from './written.js';

const $ = (id) => document.getElementById(id);

const state = {
  definitions: [], // the eleven, from the module
  byName: new Map(),
  view: structuredClone(DEFAULT_VIEW),
  addressProblems: [], // what of the address the page could not use
  maxBars: 0,
  source: { name: 'sample.csv', file: null }, // file null: the sample
  reading: { newestFirst: false, decimalComma: false, thousands: false, missing: 'nan', dateFormat: '', columns: {} },
  bars: null, // { count, open, high, low, close, volume, times, zone, ... }
  readKey: '',
  results: [], // one per view.indicators entry
  lastLoad: null, // { chosen, drawn, memory }: the times of the last file, the worker's memory after it
};

function setStatus(text) {
  const problems = state.addressProblems.length > 0 ? ` (from the address: ${state.addressProblems.join('; ')})` : '';
  $('status').textContent = `${text}${problems}`;
}
function setMessage(lines) {
  const box = $('message');
  box.textContent = lines.join('\n');
  box.hidden = lines.length === 0;
}

const ask = startWorker((text) => setMessage([text]));

const chart = new Chart($('chart'), {
  onHover: (bar) => updateValues(bar),
  onRange: (range) => {
    state.view.range = { from: Math.round(range.from), to: Math.round(range.to) };
    scheduleAddress();
  },
});

function updateValues(bar) {
  const { bars } = state;
  showValues($('values'), bars, state.view, state.results, bar ?? (bars ? bars.count - 1 : 0));
}

// What reads each bar field, for the reader's message.
function needs() {
  const out = { close: 'the candles' };
  for (const entry of state.view.indicators) {
    const definition = state.byName.get(entry.name);
    if (!definition) continue;
    const label = [entry.name, ...entry.params].join(' ');
    for (const field of definition.fields) out[field] ??= label;
    if (definition.seriesFirst && ['high', 'low', 'close', 'volume'].includes(entry.params[0]))
      out[entry.params[0]] ??= label;
  }
  return out;
}

// ---- reading and computing -----------------------------------------------
async function sourceFile() {
  if (state.source.file) return state.source.file;
  const response = await fetch(new URL('./sample.csv', import.meta.url));
  state.source.file = await response.blob();
  return state.source.file;
}

async function loadBars() {
  const file = await sourceFile();
  const { name } = state.source;
  state.readKey = JSON.stringify([needs(), state.reading]);
  const reply = await ask({
    type: 'load', file, name, needs: needs(), options: readingOptions(state.reading), maxBars: state.maxBars,
  }, {
    onProgress: (p) => setStatus(`${name}: reading, ${Math.round(p * 100)}%`),
  });
  state.bars = reply.bars;
  if (state.lastLoad) state.lastLoad.memory = reply.memory;
}

async function computeAll() {
  const reply = await ask({
    type: 'compute',
    jobs: state.view.indicators.map((e) => ({ name: e.name, params: e.params, options: e.options })),
  });
  const previous = state.results;
  state.results = reply.results;
  return { elapsed: reply.elapsed, previous };
}

// Results that nothing shows any more go back to the worker, which writes
// the next results into their buffers.
function handBack(results) {
  const buffers = results.filter((r) => r.values && r.values.buffer.byteLength > 0).map((r) => r.values.buffer);
  if (buffers.length > 0) ask({ type: 'recycle', buffers }, { transfer: buffers });
}

let refreshing = Promise.resolve();
let liveMode = null; // the replay of the bars as live ticks
function refresh({ reread = false, newFile = false } = {}) {
  liveMode?.stop();
  refreshing = refreshing.then(() => doRefresh(reread, newFile)).catch((error) => {
    setMessage([error.message]);
    setStatus('');
  });
  return refreshing;
}

async function doRefresh(reread, newFile) {
  const started = performance.now();
  try {
    if (reread || !state.bars || state.readKey !== JSON.stringify([needs(), state.reading])) await loadBars();
  } catch (error) {
    state.bars = null;
    state.results = [];
    chart.setModel(null);
    renderAll();
    setMessage([inPageTerms(error.message)]);
    setStatus(`${state.source.name}: not read`);
    return;
  }
  const read = performance.now();
  const { elapsed, previous } = await computeAll();
  const computed = performance.now();
  renderAll();
  const { bars } = state;
  const warnings = [...bars.warnings, ...gapWarnings(bars, state.view.indicators, state.results, state.source.name, state.reading.missing)];
  setMessage([...warnings.map(inPageTerms), ...state.results.filter((r) => r.error).map((r) => r.error)]);
  chart.setModel(chartModel(bars, state.view, state.results, state.source.name, state.byName),
    newFile ? null : state.view.range ?? chart.range);
  handBack(previous);
  chart.draw();
  const drawn = performance.now();
  if (state.lastLoad && state.lastLoad.drawn === null) state.lastLoad.drawn = drawn;
  updateAddress();
  const ms = (t) => `${t.toFixed(0)} ms`;
  setStatus(
    `${state.source.name}: ${bars.count.toLocaleString('en')} bars` +
      `${bars.open ? '' : ' (candles open at the previous close)'}` +
      `${bars.note ? ` (not every column read: ${inPageTerms(bars.note)})` : ''}; ` +
      `computed in ${elapsed.toFixed(1)} ms` +
      ` (read ${ms(read - started)}, computed and returned ${ms(computed - read)}, drawn ${ms(drawn - computed)})`,
  );
}

function renderAll() {
  renderIndicators($('indicators'), state.view, state.byName, state.results, () => refresh());
  updateValues(null);
}

// The file's columns, for the column choices.
async function showColumns() {
  const file = await sourceFile();
  const names = headerColumns(new Uint8Array(await file.slice(0, 65536).arrayBuffer()));
  renderColumnChoices($('columns'), names, state.reading.columns, () => refresh());
}

// ---- the address ---------------------------------------------------------
let addressTimer = 0;
function scheduleAddress() {
  clearTimeout(addressTimer);
  addressTimer = setTimeout(updateAddress, 250);
}
function updateAddress() {
  let search = encodeView(state.view);
  if (state.maxBars !== maxBarsOf('').maxBars) search += `&maxbars=${state.maxBars}`;
  if (search !== location.search) history.replaceState(null, '', `${location.pathname}${search}`);
  $('link').href = location.href;
}

// ---- the controls --------------------------------------------------------
function openSource(source) {
  state.source = source;
  state.reading.columns = {};
  state.view.range = null;
  state.lastLoad = { chosen: performance.now(), drawn: null };
  showColumns();
  refresh({ reread: true, newFile: true });
}

function setUpControls() {
  const add = $('add-name');
  for (const d of state.definitions) add.add(new Option(`${d.name}: ${d.title}`, d.name));
  $('add').addEventListener('click', () => {
    state.view.indicators.push(structuredClone(DEFAULT_VIEW.defaults[add.value]));
    refresh();
  });
  $('file').addEventListener('change', () => {
    const file = $('file').files[0];
    if (file) openSource({ name: file.name, file });
  });
  $('sample').addEventListener('click', () => openSource({ name: 'sample.csv', file: null }));
  $('fit').addEventListener('click', () => chart.fit());
  const reading = [['newest-first', 'newestFirst'], ['decimal-comma', 'decimalComma'], ['thousands', 'thousands']];
  for (const [id, key] of reading) {
    $(id).addEventListener('change', () => {
      state.reading[key] = $(id).checked;
      refresh({ reread: true });
    });
  }
  for (const [id, key] of [['missing', 'missing'], ['date-format', 'dateFormat']]) {
    $(id).addEventListener('change', () => {
      state.reading[key] = $(id).value;
      refresh({ reread: true });
    });
  }
}

// ---- start ---------------------------------------------------------------
const ready = (async () => {
  const about = await ask({ type: 'indicators' });
  state.definitions = about.indicators;
  $('version').textContent = about.version;
  state.byName = new Map(state.definitions.map((d) => [d.name, d]));
  const { view, problems } = decodeView(location.search, state.definitions);
  if (view) state.view = view;
  const limit = maxBarsOf(location.search);
  state.maxBars = limit.maxBars;
  state.addressProblems = [...problems, ...(limit.problem ? [limit.problem] : [])];
  setUpControls();
  liveMode = setUpLive({
    ask, chart, setStatus, refresh,
    chartModel: (bars, view, results, title) => chartModel(bars, view, results, title, state.byName),
    showValues: (i) => updateValues(i),
    title: () => state.source.name,
    get view() { return state.view; },
    get bars() { return state.bars; },
    set bars(b) { state.bars = b; },
    get results() { return state.results; },
    set results(r) { state.results = r; },
  });
  showColumns();
  await refresh({ reread: true });
})();

// For the browser tests, and for anyone checking numbers in the console:
// values come back as their bits, which survive any copying exactly.
window.qxChart = chart;
window.qxPage = {
  ready,
  settled: () => refreshing,
  async compute(name, params, options) {
    const reply = await ask({ type: 'compute', jobs: [{ name, params, options }] });
    const r = reply.results[0];
    if (r.error) return { error: r.error };
    return {
      bits: Array.from(new Uint32Array(r.values.buffer)),
      written: Array.from(writtenMask(r, state.bars)),
      returned: r.returned,
      lookback: r.lookback,
    };
  },
  // Live mode: what the worker's streams hold, what the page shows (the
  // results it wrote from their changes), as bits; the positions it wrote.
  async liveBits() {
    return (await ask({ type: 'live-bits' })).bits;
  },
  shownBits() {
    const { bars } = state;
    const { count } = bars;
    return state.results.map((r) => (r.error ? null : {
      bits: Array.from(new Uint32Array(r.values.buffer, 0, count)),
      written: Array.from(writtenMask(r, bars).subarray(0, count)),
    }));
  },
  liveWork: () => liveMode.work(),
  // The chart as drawn now, and drawn again from a model made afresh over
  // the same bars, results and range, as images.
  drawnAndAfresh() {
    chart.draw();
    const drawn = chart.canvas.toDataURL();
    chart.setModel(chartModel(state.bars, state.view, state.results, state.source.name, state.byName), { ...chart.range });
    chart.draw();
    return { drawn, afresh: chart.canvas.toDataURL() };
  },
  async benchmark(count, repetitions) {
    const jobs = state.definitions.map((d) => ({ ...DEFAULT_VIEW.defaults[d.name] }));
    return (await ask({ type: 'benchmark', count, repetitions, jobs })).times;
  },
  // Where the chart drew its panes (page coordinates), their titles, the
  // reference levels and where each was drawn, the colours in each,
  // the tags on the scales, the marks of the time axis and the visible bars.
  layout() {
    const drawn = chart.drawnLayout;
    if (!drawn || !state.bars) return null;
    const box = chart.canvas.getBoundingClientRect();
    const shift = (b) => ({ x: b.x + box.x, y: b.y + box.y, width: b.width, height: b.height });
    return {
      panes: drawn.panes.map((p, index) => ({
        index, box: shift(p.box), colors: p.colors, title: p.title,
        levels: p.levels.map((l) => ({ value: l.value, y: l.y + box.y })),
      })),
      plot: shift({ x: 0, y: 0, width: drawn.layout.plotWidth, height: drawn.layout.axisY }),
      tags: drawn.tags.map(shift),
      marks: drawn.marks.map((m) => ({ text: m.text, major: m.major, index: m.index, x: m.x + box.x })),
      range: { ...chart.range },
      lastBarX: box.x + ((state.bars.count - 1 - chart.range.from) / (chart.range.to - chart.range.from)) * drawn.layout.plotWidth,
    };
  },
  lastLoad: () => state.lastLoad,
  // The time to draw one frame of every bar and of the latest ones, the
  // best of a few (the groups of each zoom level are made on the first).
  timeZoom() {
    const time = (range) => {
      chart.setRange(range);
      const times = [];
      for (let k = 0; k < 5; ++k) {
        const started = performance.now();
        chart.draw();
        times.push(performance.now() - started);
      }
      return Math.min(...times);
    };
    const before = { ...chart.range };
    const out = { all: time({ from: -0.5, to: state.bars.count + 4.5 }), latest: time(chart.latest()) };
    chart.setRange(before);
    return out;
  },
  hover(index) {
    updateValues(index);
  },
};
