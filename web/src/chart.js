// The chart: panes stacked over one row of bars (the price with the series
// drawn over it and the signals as markers, then the volume, then one pane
// per indicator), each with its price scale on the right, where the tags
// of the latest values sit so that they never cover a candle; the time axis
// below, in the file's own time; a crosshair through every pane. Bars are
// drawn a pixel column at a time when there are more bars than pixels
// (columns.js), so that a million of them draw as fast as a thousand;
// wheel and drag zoom and pan.
import {
  coarserCandles, coarserLine, coarserSignal, coarserSum, groupSize, lineAsGroups, signalAsGroups, volumeAsGroups,
} from './columns.js';
import { timeMarks, timeText } from './time_axis.js';

const SCALE_WIDTH = 78; // the price scales and their tags
const AXIS_HEIGHT = 26;
const TITLE_HEIGHT = 18;
const FONT = '11px system-ui, sans-serif';
const TITLE_FONT = '12px system-ui, sans-serif';
export const UP = '#26a69a';
export const DOWN = '#ef5350';
const VOLUME_UP = '#93d2cc';
const VOLUME_DOWN = '#f7a9a8';
const GRID = '#f0f0f0';
const TEXT = '#333';
const SEPARATOR = '#c8c8c8';
const LEVEL = '#9e9e9e';
// The right edge of the bars in a new view: this many empty bars.
export const RIGHT_OFFSET = 5;

// A number for a scale or a tag: few digits, with K, M and B past 10,000.
export function shortNumber(x, step = 0) {
  if (!Number.isFinite(x)) return String(x);
  const a = Math.abs(x);
  if (a >= 1e4 && step >= 1) {
    for (const [size, suffix] of [[1e9, 'B'], [1e6, 'M'], [1e3, 'K']])
      if (a >= size) return `${+(x / size).toFixed(2)}${suffix}`;
  }
  const decimals = step > 0 ? Math.max(0, Math.min(8, -Math.floor(Math.log10(step) + 1e-9))) : 2;
  return x.toFixed(a !== 0 && a < 1 && step === 0 ? 4 : decimals);
}

function niceStep(span, count) {
  const raw = span / Math.max(1, count);
  const power = 10 ** Math.floor(Math.log10(raw));
  for (const m of [1, 2, 2.5, 5, 10]) if (m * power >= raw) return m * power;
  return 10 * power;
}

export class Chart {
  // `onHover(bar)` runs when the cursor moves to another bar, `onRange({from,
  // to})` when the visible bars change.
  constructor(container, { onHover = () => {}, onRange = () => {} } = {}) {
    this.container = container;
    this.onHover = onHover;
    this.onRange = onRange;
    this.canvas = document.createElement('canvas');
    this.canvas.style.display = 'block';
    this.canvas.style.touchAction = 'none';
    container.replaceChildren(this.canvas);
    this.model = null;
    this.range = null;
    this.hover = null; // { x, y } in the canvas
    this.groups = new Map(); // group size -> the series' groups
    this.drawnLayout = null;
    this.frame = 0;
    new ResizeObserver(() => this.schedule()).observe(container);
    this.#listen();
  }

  // model: { count, times, hasTime, zone, price: { candles, overlays, markers },
  //          panes: [{ title, series: [{ label, color, values, written(i) }],
  //                    volume, levels }] }
  // `range` null: the latest bars.
  setModel(model, range) {
    this.model = model;
    this.groups.clear();
    this.setRange(range ?? this.latest());
    this.#groupAhead(model);
  }

  // Makes the groups of every size down to the widest view, a size at a
  // time while the page is idle, so that zooming out never waits for them.
  #groupAhead(model) {
    if (!model) return;
    const widest = groupSize(Math.max(10, this.container.clientWidth - SCALE_WIDTH) / Math.max(50, model.count * 2));
    let size = 1;
    const next = () => {
      if (this.model !== model || size > widest) return;
      this.#grouped(size);
      size *= 2;
      setTimeout(next, 0);
    };
    setTimeout(next, 0);
  }

  // The latest bars, about 250 of them, and a few empty ones to the right.
  latest() {
    const count = this.model?.count ?? 0;
    return { from: Math.max(0, count - 250) - 0.5, to: count - 0.5 + RIGHT_OFFSET };
  }

  fit() {
    const count = this.model?.count ?? 0;
    this.setRange({ from: -0.5, to: count - 0.5 + RIGHT_OFFSET });
  }

  // Any range is brought within reach of the bars: at least four bars wide,
  // at most all of them and as much again, with a bar on the screen.
  setRange({ from, to }) {
    const count = this.model?.count ?? 0;
    let width = Number.isFinite(to - from) && to > from ? to - from : 250;
    width = Math.min(Math.max(width, 4), Math.max(count * 2, 50));
    if (!Number.isFinite(from)) from = count - width;
    from = Math.min(Math.max(from, -width + 1), count - 1);
    this.range = { from, to: from + width };
    if (this.model) this.onRange(this.range);
    this.schedule();
  }

  schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.draw();
    });
  }

  // ---- layout ----
  #layout() {
    const width = this.container.clientWidth;
    const height = this.container.clientHeight;
    const plotWidth = Math.max(10, width - SCALE_WIDTH);
    const lower = this.model ? this.model.panes.length : 0;
    const stretch = [Math.max(2, lower), ...Array(lower).fill(1)];
    const total = stretch.reduce((a, b) => a + b, 0);
    const room = Math.max(10, height - AXIS_HEIGHT);
    let y = 0;
    const panes = stretch.map((s) => {
      const h = Math.floor((room * s) / total);
      const box = { x: 0, y, width: plotWidth, height: h };
      y += h;
      return box;
    });
    return { width, height, plotWidth, panes, axisY: y };
  }

  #barWidth(layout) {
    return layout.plotWidth / (this.range.to - this.range.from);
  }

  #xOf(layout, logical) {
    return ((logical - this.range.from) / (this.range.to - this.range.from)) * layout.plotWidth;
  }

  // The bar under a point of the canvas, within the bars.
  barAt(x) {
    const layout = this.#layout();
    const logical = this.range.from + (x / layout.plotWidth) * (this.range.to - this.range.from);
    return Math.min(this.model.count - 1, Math.max(0, Math.round(logical)));
  }

  // Every series in groups of `size` bars, each size made from the one
  // below it and kept; only the groups of the model's `count` bars.
  #grouped(size) {
    let g = this.groups.get(size);
    if (g) return g;
    const m = this.model;
    const { count } = m;
    if (size === 1) {
      g = {
        candles: m.price.candles,
        overlays: m.price.overlays.map((s) => lineAsGroups(s.values, s.written, null, 0, count)),
        markers: m.price.markers.map((s) => signalAsGroups(s.values, s.written, null, 0, count)),
        panes: m.panes.map((p) => ({
          series: p.series.map((s) => lineAsGroups(s.values, s.written, null, 0, count)),
          volume: p.volume ? volumeAsGroups(p.volume, null, 0, count) : null,
        })),
      };
    } else {
      const finer = this.#grouped(size / 2);
      const n = Math.ceil(count / (size / 2)); // the finer groups that hold bars
      g = {
        candles: coarserCandles(finer.candles, n),
        overlays: finer.overlays.map((line) => coarserLine(line, n)),
        markers: finer.markers.map((signal) => coarserSignal(signal, n)),
        panes: finer.panes.map((p) => ({
          series: p.series.map((line) => coarserLine(line, n)),
          volume: p.volume && coarserSum(p.volume, n),
        })),
      };
    }
    this.groups.set(size, g);
    return g;
  }

  // Live bars: the model's columns changed in place from bar `from` on and
  // it now has `count` bars. Only the groups from there on are worked
  // again, each size from the one below; a view that showed the newest bar
  // keeps it in sight, scrolling once it reaches the right edge.
  extend(from, count) {
    const m = this.model;
    const before = m.count;
    m.count = count;
    for (const size of [...this.groups.keys()].sort((a, b) => a - b)) {
      const g = this.groups.get(size);
      if (size === 1) {
        m.price.overlays.forEach((s, k) => lineAsGroups(s.values, s.written, g.overlays[k], from, count));
        m.price.markers.forEach((s, k) => signalAsGroups(s.values, s.written, g.markers[k], from, count));
        m.panes.forEach((p, j) => {
          p.series.forEach((s, k) => lineAsGroups(s.values, s.written, g.panes[j].series[k], from, count));
          if (p.volume) volumeAsGroups(p.volume, g.panes[j].volume, from, count);
        });
        continue;
      }
      const finer = this.groups.get(size / 2);
      const n = Math.ceil(count / (size / 2));
      const at = Math.floor(from / (size / 2));
      coarserCandles(finer.candles, n, g.candles, at);
      finer.overlays.forEach((line, k) => coarserLine(line, n, g.overlays[k], at));
      finer.markers.forEach((signal, k) => coarserSignal(signal, n, g.markers[k], at));
      finer.panes.forEach((p, j) => {
        p.series.forEach((line, k) => coarserLine(line, n, g.panes[j].series[k], at));
        if (p.volume) coarserSum(p.volume, n, g.panes[j].volume, at);
      });
    }
    const edge = count - 0.5 + RIGHT_OFFSET;
    if (this.range && before - 1 <= this.range.to && edge > this.range.to) {
      const shift = edge - this.range.to;
      this.range = { from: this.range.from + shift, to: edge };
      this.onRange(this.range);
    }
    this.schedule();
  }

  // A model of no bars yet that `extend` will grow, shown `width` bars wide
  // from the first.
  startFrom(model, width) {
    this.model = model;
    this.groups.clear();
    this.range = { from: -0.5, to: -0.5 + Math.max(4, width) };
    this.schedule();
  }

  // ---- drawing ----
  draw() {
    const layout = this.#layout();
    const ratio = window.devicePixelRatio || 1;
    if (this.canvas.width !== Math.round(layout.width * ratio) || this.canvas.height !== Math.round(layout.height * ratio)) {
      this.canvas.width = Math.round(layout.width * ratio);
      this.canvas.height = Math.round(layout.height * ratio);
      this.canvas.style.width = `${layout.width}px`;
      this.canvas.style.height = `${layout.height}px`;
    }
    const c = this.canvas.getContext('2d');
    c.setTransform(ratio, 0, 0, ratio, 0, 0);
    c.fillStyle = '#fff';
    c.fillRect(0, 0, layout.width, layout.height);
    const drawn = { layout, tags: [], marks: [], panes: [] };
    this.drawnLayout = drawn;
    if (!this.model || this.model.count === 0) return;
    const m = this.model;
    const barWidth = this.#barWidth(layout);
    const size = groupSize(barWidth);
    const g = this.#grouped(size);
    const firstBar = Math.max(0, Math.ceil(this.range.from - 0.5));
    const lastBar = Math.min(m.count - 1, Math.floor(this.range.to + 0.5));
    const visible = { first: Math.floor(firstBar / size), last: Math.floor(lastBar / size), size };
    const xOfGroup = (k) => this.#xOf(layout, k * size + (Math.min(m.count, k * size + size) - 1 - k * size) / 2);
    const columnWidth = barWidth * size;
    const hoverBar = this.hover ? this.barAt(this.hover.x) : null;

    // The time axis first: its marks are the grid's verticals.
    const marks = m.times ? timeMarks(m.times, firstBar, lastBar, barWidth) : [];
    const axisMarks = marks.length > 0 ? marks : this.#barNumberMarks(firstBar, lastBar, barWidth);
    drawn.marks = axisMarks.map((mark) => ({ ...mark, x: this.#xOf(layout, mark.index) }));

    const panes = [
      { box: layout.panes[0], kind: 'price' },
      ...m.panes.map((p, k) => ({ box: layout.panes[k + 1], kind: 'pane', pane: p, grouped: g.panes[k] })),
    ];
    for (const p of panes) {
      const range = p.kind === 'price' ? this.#priceRange(g, visible) : this.#paneRange(p, visible);
      const scale = makeScale(p.box, range);
      c.save();
      c.beginPath();
      c.rect(p.box.x, p.box.y, p.box.width, p.box.height);
      c.clip();
      drawGrid(c, p.box, scale, drawn.marks);
      const colors = [];
      if (p.kind === 'price') {
        drawCandles(c, g.candles, visible, xOfGroup, columnWidth, scale);
        colors.push(UP, DOWN);
        m.price.overlays.forEach((s, k) => {
          drawLine(c, g.overlays[k], visible, xOfGroup, scale, s.color, size);
          colors.push(s.color);
        });
        m.price.markers.forEach((s, k) => drawMarkers(c, g.markers[k], g.candles, visible, xOfGroup, scale, s.style));
      } else {
        for (const level of p.pane.levels ?? []) drawLevel(c, p.box, scale, level);
        if (p.pane.volume) {
          drawVolume(c, p.grouped.volume, g.candles, visible, xOfGroup, columnWidth, scale);
          colors.push(VOLUME_UP, VOLUME_DOWN);
        }
        p.pane.series.forEach((s, k) => {
          drawLine(c, p.grouped.series[k], visible, xOfGroup, scale, s.color, size);
          colors.push(s.color);
        });
      }
      c.restore();
      drawScale(c, p.box, scale, layout.plotWidth, p.pane?.volume ? 1 : 0);
      drawn.tags.push(...this.#drawTags(c, p, scale, layout));
      this.#drawTitle(c, p, hoverBar ?? m.count - 1);
      drawn.panes.push({
        box: p.box, colors, scale,
        title: p.kind === 'price' ? m.price.title : p.pane.title,
        levels: (p.pane?.levels ?? []).map((value) => ({ value, y: scale.y(value) })),
      });
      c.strokeStyle = SEPARATOR;
      c.lineWidth = 1;
      c.beginPath();
      c.moveTo(0, p.box.y + p.box.height - 0.5);
      c.lineTo(layout.width, p.box.y + p.box.height - 0.5);
      c.stroke();
    }
    this.#drawAxis(c, layout, drawn.marks);
    if (this.hover && hoverBar !== null) this.#drawCrosshair(c, layout, drawn, hoverBar);
  }

  // Without readable dates: bar numbers at round steps.
  #barNumberMarks(first, last, barWidth) {
    const every = Math.max(1, Math.ceil(niceStep(80 / barWidth, 1)));
    const out = [];
    for (let i = Math.ceil(first / every) * every; i <= last; i += every) out.push({ index: i, text: `#${i}`, major: false });
    return out;
  }

  #priceRange(g, visible) {
    let low = Infinity;
    let high = -Infinity;
    for (let k = visible.first; k <= visible.last; ++k) {
      if (g.candles.low[k] < low) low = g.candles.low[k];
      if (g.candles.high[k] > high) high = g.candles.high[k];
    }
    for (const line of g.overlays) [low, high] = widen(line, visible, low, high);
    return [low, high];
  }

  #paneRange(p, visible) {
    let low = Infinity;
    let high = -Infinity;
    if (p.grouped.volume) {
      low = 0;
      for (let k = visible.first; k <= visible.last; ++k) if (p.grouped.volume[k] > high) high = p.grouped.volume[k];
    }
    for (const line of p.grouped.series) [low, high] = widen(line, visible, low, high);
    for (const level of p.pane.levels ?? []) {
      low = Math.min(low, level);
      high = Math.max(high, level);
    }
    return [low, high];
  }

  // The latest value of each series as a tag on the scale, the price's in
  // the colour of its last candle.
  #drawTags(c, p, scale, layout) {
    const m = this.model;
    const tags = [];
    const entries = [];
    if (p.kind === 'price') {
      const last = m.count - 1;
      const { open, close } = m.price.candles;
      entries.push({ value: close[last], color: close[last] >= open[last] ? UP : DOWN });
      for (const s of m.price.overlays) entries.push({ value: lastValue(s, m.count), color: s.color });
    } else {
      if (p.pane.volume) entries.push({ value: p.pane.volume[m.count - 1], color: '#90a4ae', volume: true });
      for (const s of p.pane.series) entries.push({ value: lastValue(s, m.count), color: s.color });
    }
    // Tags that would overlap move apart, top to bottom.
    const placed = entries.filter((e) => Number.isFinite(e.value))
      .map((e) => ({ ...e, y: Math.min(Math.max(scale.y(e.value), p.box.y + 8), p.box.y + p.box.height - 8) }))
      .sort((a, b) => a.y - b.y);
    for (let k = 1; k < placed.length; ++k) placed[k].y = Math.max(placed[k].y, placed[k - 1].y + 15);
    for (const tag of placed) {
      const box = { x: layout.plotWidth + 1, y: tag.y - 7, width: SCALE_WIDTH - 2, height: 14 };
      c.fillStyle = tag.color;
      c.fillRect(box.x, box.y, box.width, box.height);
      c.fillStyle = '#fff';
      c.font = FONT;
      c.textBaseline = 'middle';
      c.textAlign = 'left';
      c.fillText(shortNumber(tag.value, tag.volume ? 1 : scale.step / 100), box.x + 4, tag.y);
      tags.push(box);
    }
    return tags;
  }

  // The pane's title and its series' values at the bar under the cursor.
  #drawTitle(c, p, bar) {
    const m = this.model;
    const items = [];
    if (p.kind === 'price') {
      items.push({ text: m.price.title, color: TEXT });
      for (const s of m.price.overlays) items.push({ text: `${s.label} ${valueText(s, bar)}`, color: s.color });
    } else {
      items.push({ text: p.pane.title, color: TEXT });
      for (const s of p.pane.series) items.push({ text: valueText(s, bar), color: s.color });
      if (p.pane.volume) items.push({ text: shortNumber(p.pane.volume[bar], 1), color: TEXT });
    }
    c.font = TITLE_FONT;
    c.textBaseline = 'middle';
    c.textAlign = 'left';
    let x = p.box.x + 6;
    const y = p.box.y + TITLE_HEIGHT / 2 + 2;
    for (const item of items) {
      const w = c.measureText(item.text).width;
      c.fillStyle = 'rgba(255,255,255,0.8)';
      c.fillRect(x - 2, y - 8, w + 4, 16);
      c.fillStyle = item.color;
      c.fillText(item.text, x, y);
      x += w + 12;
    }
  }

  #drawAxis(c, layout, marks) {
    const y = layout.axisY;
    c.fillStyle = '#fff';
    c.fillRect(0, y, layout.width, AXIS_HEIGHT);
    c.textBaseline = 'middle';
    c.textAlign = 'center';
    for (const mark of marks) {
      if (mark.x < 0 || mark.x > layout.plotWidth) continue;
      c.font = mark.major ? `bold ${FONT}` : FONT;
      c.fillStyle = TEXT;
      // A mark near an edge keeps its whole text on the axis.
      const half = c.measureText(mark.text).width / 2 + 2;
      c.fillText(mark.text, Math.min(Math.max(mark.x, half), layout.plotWidth - half), y + AXIS_HEIGHT / 2);
    }
    if (this.model.zone) {
      c.font = FONT;
      c.textAlign = 'right';
      c.fillStyle = '#666';
      c.fillText(this.model.zone, layout.width - 4, y + AXIS_HEIGHT / 2);
    }
  }

  #drawCrosshair(c, layout, drawn, bar) {
    const x = Math.round(this.#xOf(layout, bar)) + 0.5;
    c.strokeStyle = '#888';
    c.setLineDash([4, 3]);
    c.lineWidth = 1;
    c.beginPath();
    c.moveTo(x, 0);
    c.lineTo(x, layout.axisY);
    const pane = drawn.panes.find((p) => this.hover.y >= p.box.y && this.hover.y < p.box.y + p.box.height);
    if (pane) {
      c.moveTo(0, Math.round(this.hover.y) + 0.5);
      c.lineTo(layout.plotWidth, Math.round(this.hover.y) + 0.5);
    }
    c.stroke();
    c.setLineDash([]);
    c.font = FONT;
    c.textBaseline = 'middle';
    const m = this.model;
    const text = m.times && Number.isFinite(m.times[bar]) ? timeText(m.times[bar], m.hasTime) : `bar ${bar}`;
    const w = c.measureText(text).width + 10;
    c.fillStyle = '#444';
    c.fillRect(Math.min(x - w / 2, layout.plotWidth - w), layout.axisY + 3, w, AXIS_HEIGHT - 6);
    c.fillStyle = '#fff';
    c.textAlign = 'center';
    c.fillText(text, Math.min(x, layout.plotWidth - w / 2), layout.axisY + AXIS_HEIGHT / 2);
    if (pane) {
      const value = pane.scale.value(this.hover.y);
      c.fillStyle = '#444';
      c.fillRect(layout.plotWidth + 1, this.hover.y - 7, SCALE_WIDTH - 2, 14);
      c.fillStyle = '#fff';
      c.textAlign = 'left';
      c.fillText(shortNumber(value, pane.scale.step / 10), layout.plotWidth + 5, this.hover.y);
    }
  }

  // ---- the pointer ----
  #listen() {
    const canvas = this.canvas;
    let drag = null;
    const point = (event) => {
      const box = canvas.getBoundingClientRect();
      return { x: event.clientX - box.left, y: event.clientY - box.top };
    };
    canvas.addEventListener('wheel', (event) => {
      if (!this.model) return;
      event.preventDefault();
      const { x } = point(event);
      const layout = this.#layout();
      const { from, to } = this.range;
      const anchor = from + (Math.min(x, layout.plotWidth) / layout.plotWidth) * (to - from);
      const factor = Math.exp(Math.max(-1, Math.min(1, event.deltaY * 0.002)));
      const width = (to - from) * factor;
      const share = (anchor - from) / (to - from);
      this.setRange({ from: anchor - share * width, to: anchor - share * width + width });
    }, { passive: false });
    canvas.addEventListener('pointerdown', (event) => {
      if (!this.model) return;
      drag = { x: point(event).x, range: { ...this.range } };
      canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener('pointerup', () => (drag = null));
    canvas.addEventListener('pointermove', (event) => {
      if (!this.model) return;
      const p = point(event);
      if (drag) {
        const layout = this.#layout();
        const shift = ((p.x - drag.x) / layout.plotWidth) * (drag.range.to - drag.range.from);
        this.setRange({ from: drag.range.from - shift, to: drag.range.to - shift });
      }
      const before = this.hover ? this.barAt(this.hover.x) : null;
      this.hover = p;
      const bar = this.barAt(p.x);
      if (bar !== before) this.onHover(bar);
      this.schedule();
    });
    canvas.addEventListener('pointerleave', () => {
      this.hover = null;
      this.onHover(null);
      this.schedule();
    });
  }
}

// ---- pieces of a pane ----
function lastValue(s, count) {
  for (let i = count - 1; i >= 0; --i) if (s.written(i) && Number.isFinite(s.values[i])) return s.values[i];
  return NaN;
}

function valueText(s, bar) {
  if (bar === null || bar < 0 || bar >= s.values.length || !s.written(bar)) return '—';
  return shortNumber(s.values[bar]);
}

function widen(line, visible, low, high) {
  for (let k = visible.first; k <= visible.last; ++k) {
    if (line.min[k] < low) low = line.min[k];
    if (line.max[k] > high) high = line.max[k];
  }
  return [low, high];
}

// The vertical scale of a pane: a little room above and below the data and
// under the title.
function makeScale(box, [low, high]) {
  if (!(low <= high) || !Number.isFinite(low) || !Number.isFinite(high)) [low, high] = [0, 1];
  if (low === high) [low, high] = [low - Math.max(1, Math.abs(low) * 0.01), high + Math.max(1, Math.abs(high) * 0.01)];
  const top = box.y + TITLE_HEIGHT + 6;
  const bottom = box.y + box.height - 6;
  const pad = (high - low) * 0.06;
  const hi = high + pad;
  const lo = low - pad;
  const span = hi - lo;
  const step = niceStep(span, Math.max(2, (bottom - top) / 40));
  return {
    step,
    top,
    bottom,
    y: (v) => bottom - ((v - lo) / span) * (bottom - top),
    value: (y) => lo + ((bottom - y) / (bottom - top)) * span,
    ticks: () => {
      const out = [];
      for (let v = Math.ceil(lo / step) * step; v <= hi && out.length < 50; v += step) out.push(v);
      return out;
    },
  };
}

function drawGrid(c, box, scale, marks) {
  c.strokeStyle = GRID;
  c.lineWidth = 1;
  c.beginPath();
  for (const v of scale.ticks()) {
    const y = Math.round(scale.y(v)) + 0.5;
    c.moveTo(box.x, y);
    c.lineTo(box.x + box.width, y);
  }
  for (const mark of marks) {
    const x = Math.round(mark.x) + 0.5;
    c.moveTo(x, box.y);
    c.lineTo(x, box.y + box.height);
  }
  c.stroke();
}

function drawScale(c, box, scale, x, volume) {
  c.fillStyle = '#fff';
  c.fillRect(x, box.y, SCALE_WIDTH, box.height);
  c.font = FONT;
  c.textBaseline = 'middle';
  c.textAlign = 'left';
  c.fillStyle = TEXT;
  for (const v of scale.ticks()) {
    const y = scale.y(v);
    if (y < box.y + 6 || y > box.y + box.height - 6) continue;
    c.fillText(shortNumber(v, volume ? Math.max(1, scale.step) : scale.step), x + 6, y);
  }
}

function drawLevel(c, box, scale, level) {
  const y = Math.round(scale.y(level)) + 0.5;
  c.strokeStyle = LEVEL;
  c.setLineDash([6, 4]);
  c.lineWidth = 1;
  c.beginPath();
  c.moveTo(box.x, y);
  c.lineTo(box.x + box.width, y);
  c.stroke();
  c.setLineDash([]);
}

function drawCandles(c, candles, visible, xOf, columnWidth, scale) {
  const body = columnWidth >= 3 ? Math.max(1, Math.floor(columnWidth * 0.7)) : 0;
  for (const up of [true, false]) {
    c.fillStyle = up ? UP : DOWN;
    c.beginPath();
    for (let k = visible.first; k <= visible.last; ++k) {
      const o = candles.open[k];
      const cl = candles.close[k];
      if (!Number.isFinite(o) || !Number.isFinite(cl)) continue;
      if ((cl >= o) !== up) continue;
      const x = Math.round(xOf(k));
      const yh = scale.y(candles.high[k]);
      const yl = scale.y(candles.low[k]);
      if (Number.isFinite(yh) && Number.isFinite(yl)) c.rect(x, Math.min(yh, yl), 1, Math.max(1, Math.abs(yl - yh)));
      if (body > 1) {
        const yo = scale.y(o);
        const yc = scale.y(cl);
        c.rect(x - Math.floor(body / 2), Math.min(yo, yc), body, Math.max(1, Math.abs(yo - yc)));
      }
    }
    c.fill();
  }
}

function drawVolume(c, volume, candles, visible, xOf, columnWidth, scale) {
  const width = columnWidth >= 3 ? Math.max(1, Math.floor(columnWidth * 0.7)) : 1;
  const base = scale.y(0);
  for (const up of [true, false]) {
    c.fillStyle = up ? VOLUME_UP : VOLUME_DOWN;
    c.beginPath();
    for (let k = visible.first; k <= visible.last; ++k) {
      if ((candles.close[k] >= candles.open[k]) !== up || !Number.isFinite(volume[k])) continue;
      const y = scale.y(volume[k]);
      c.rect(Math.round(xOf(k)) - Math.floor(width / 2), Math.min(y, base), width, Math.max(1, Math.abs(base - y)));
    }
    c.fill();
  }
}

function drawLine(c, line, visible, xOf, scale, color, size) {
  c.strokeStyle = color;
  c.lineWidth = size === 1 ? 2 : 1.5;
  c.lineJoin = 'round';
  c.beginPath();
  let open = false;
  for (let k = visible.first; k <= visible.last; ++k) {
    if (Number.isNaN(line.first[k])) {
      open = false;
      continue;
    }
    const x = xOf(k);
    const ys = size === 1 ? [line.first[k]] : [line.first[k], line.min[k], line.max[k], line.last[k]];
    for (const v of ys) {
      const y = Math.max(-1e6, Math.min(1e6, scale.y(v)));
      if (open) c.lineTo(x, y);
      else c.moveTo(x, y);
      open = true;
    }
  }
  c.stroke();
}

function drawMarkers(c, signal, candles, visible, xOf, scale, style) {
  c.fillStyle = style.color;
  c.beginPath();
  for (let k = visible.first; k <= visible.last; ++k) {
    if (!signal[k]) continue;
    const x = xOf(k);
    if (style.position === 'belowBar') {
      const y = scale.y(candles.low[k]) + 4;
      c.moveTo(x, y);
      c.lineTo(x - 4, y + 7);
      c.lineTo(x + 4, y + 7);
      c.closePath();
    } else {
      const y = scale.y(candles.high[k]) - 7;
      c.moveTo(x + 3.5, y);
      c.arc(x, y, 3.5, 0, 2 * Math.PI);
    }
  }
  c.fill();
}
