// What a pixel column can show of many bars: the bars taken in groups of a
// power of two (group k of size s holds bars k*s .. k*s+s-1), each group as
// one bar the way charting programs draw a coarser bar: the open of its
// first bar, the highest high, the lowest low, the close of its last bar,
// the sum of the volumes; a line as its first, last, lowest and highest
// value (values not written, and NaNs, left out; NaN for a group of none);
// a signal where any of its bars fired. Each size is made from the one
// below it, pairs of groups at a time, so that all the sizes of a million
// bars cost about one pass over them.
//
// Live bars change the columns in place from some bar on, and grow the
// bars that count: each function below, given the groups it made (`out`),
// works them again from the group holding bar (or finer group) `from` on,
// over the first `count` of its input only.

// The groups of size 1 (the candles are their own): every bar as read.
// `written(i)` says whether position i holds a value (see written.js).
export function lineAsGroups(values, written, out = null, from = 0, count = values.length) {
  const shown = out ? out.first : new Float32Array(values.length);
  for (let i = from; i < count; ++i) shown[i] = written(i) && Number.isFinite(values[i]) ? values[i] : NaN;
  return out ?? { first: shown, last: shown, min: shown, max: shown };
}
export function signalAsGroups(values, written, out = null, from = 0, count = values.length) {
  out ??= new Uint8Array(values.length);
  for (let i = from; i < count; ++i) out[i] = written(i) && values[i] === 1 ? 1 : 0;
  return out;
}
export function volumeAsGroups(volume, out = null, from = 0, count = volume.length) {
  out ??= new Float64Array(volume.length);
  for (let i = from; i < count; ++i) out[i] = Number.isFinite(volume[i]) ? volume[i] : 0;
  return out;
}

const halfLength = (n) => Math.ceil(n / 2);
// The larger of two values, or the one that is not NaN.
const larger = (a, b) => (Number.isNaN(a) ? b : Number.isNaN(b) ? a : a > b ? a : b);
const smaller = (a, b) => (Number.isNaN(a) ? b : Number.isNaN(b) ? a : a < b ? a : b);
// The coarser groups to work: those from the one holding finer group
// `from`, up to the last holding one of the first `count`.
const pairs = (from, count) => [Math.floor(from / 2), halfLength(count)];

// Groups of twice the size, from groups of one size.
export function coarserCandles(g, count = g.close.length, out = null, from = 0) {
  const n = halfLength(g.close.length);
  out ??= { open: new Float32Array(n), high: new Float32Array(n), low: new Float32Array(n), close: new Float32Array(n) };
  const [begin, end] = pairs(from, count);
  for (let k = begin; k < end; ++k) {
    const a = 2 * k;
    const b = Math.min(a + 1, count - 1);
    out.open[k] = g.open[a];
    out.close[k] = g.close[b];
    out.high[k] = larger(g.high[a], g.high[b]);
    out.low[k] = smaller(g.low[a], g.low[b]);
  }
  return out;
}

export function coarserLine(g, count = g.first.length, out = null, from = 0) {
  const n = halfLength(g.first.length);
  out ??= { first: new Float32Array(n), last: new Float32Array(n), min: new Float32Array(n), max: new Float32Array(n) };
  const [begin, end] = pairs(from, count);
  for (let k = begin; k < end; ++k) {
    const a = 2 * k;
    const b = Math.min(a + 1, count - 1);
    out.first[k] = Number.isNaN(g.first[a]) ? g.first[b] : g.first[a];
    out.last[k] = Number.isNaN(g.last[b]) ? g.last[a] : g.last[b];
    out.min[k] = smaller(g.min[a], g.min[b]);
    out.max[k] = larger(g.max[a], g.max[b]);
  }
  return out;
}

export function coarserSum(g, count = g.length, out = null, from = 0) {
  out ??= new Float64Array(halfLength(g.length));
  const [begin, end] = pairs(from, count);
  for (let k = begin; k < end; ++k) out[k] = g[2 * k] + (2 * k + 1 < count ? g[2 * k + 1] : 0);
  return out;
}

export function coarserSignal(g, count = g.length, out = null, from = 0) {
  out ??= new Uint8Array(halfLength(g.length));
  const [begin, end] = pairs(from, count);
  for (let k = begin; k < end; ++k) out[k] = g[2 * k] | (2 * k + 1 < count ? g[2 * k + 1] : 0);
  return out;
}

// The group size for bars `barWidth` pixels wide: a power of two, at least
// a pixel wide.
export function groupSize(barWidth) {
  let size = 1;
  while (size * barWidth < 1 && size < 2 ** 30) size *= 2;
  return size;
}
