// What a pixel column can show of many bars: the bars taken in groups of
// `size` (group k holds bars k*size .. k*size+size-1), each group as one
// bar the way charting programs draw a coarser bar: the open of its first
// bar, the highest high, the lowest low, the close of its last bar, the sum
// of the volumes; a line as its first, last, lowest and highest value; a
// signal where any of its bars fired. With a size of 1 every group is one
// bar, exactly as read.

const groupsOf = (count, size) => Math.ceil(count / size);

export function groupCandles({ open, high, low, close }, size) {
  const n = groupsOf(close.length, size);
  const out = { open: new Float32Array(n), high: new Float32Array(n), low: new Float32Array(n), close: new Float32Array(n) };
  for (let k = 0; k < n; ++k) {
    const begin = k * size;
    const end = Math.min(close.length, begin + size);
    let h = -Infinity;
    let l = Infinity;
    for (let i = begin; i < end; ++i) {
      if (high[i] > h) h = high[i];
      if (low[i] < l) l = low[i];
    }
    out.open[k] = open[begin];
    out.close[k] = close[end - 1];
    out.high[k] = h === -Infinity ? NaN : h;
    out.low[k] = l === Infinity ? NaN : l;
  }
  return out;
}

// A line's groups; values not written, and NaNs, are left out (a group of
// none is NaN throughout).
export function groupLine(values, written, size) {
  const n = groupsOf(values.length, size);
  const out = { first: new Float32Array(n), last: new Float32Array(n), min: new Float32Array(n), max: new Float32Array(n) };
  for (let k = 0; k < n; ++k) {
    const begin = k * size;
    const end = Math.min(values.length, begin + size);
    let first = NaN;
    let last = NaN;
    let min = Infinity;
    let max = -Infinity;
    for (let i = begin; i < end; ++i) {
      const v = values[i];
      if (!written[i] || !Number.isFinite(v)) continue;
      if (Number.isNaN(first)) first = v;
      last = v;
      if (v < min) min = v;
      if (v > max) max = v;
    }
    out.first[k] = first;
    out.last[k] = last;
    out.min[k] = Number.isNaN(first) ? NaN : min;
    out.max[k] = Number.isNaN(first) ? NaN : max;
  }
  return out;
}

export function groupSum(values, size) {
  const n = groupsOf(values.length, size);
  const out = new Float64Array(n);
  for (let k = 0; k < n; ++k) {
    const end = Math.min(values.length, k * size + size);
    let sum = 0;
    for (let i = k * size; i < end; ++i) if (Number.isFinite(values[i])) sum += values[i];
    out[k] = sum;
  }
  return out;
}

// 1 where a bar of the group has the signal's value 1.
export function groupSignal(values, written, size) {
  const n = groupsOf(values.length, size);
  const out = new Uint8Array(n);
  for (let i = 0; i < values.length; ++i) if (written[i] && values[i] === 1) out[Math.floor(i / size)] = 1;
  return out;
}

// The group size for bars `barWidth` pixels wide: a power of two, so that
// zooming reuses groups, and at least a pixel wide.
export function groupSize(barWidth) {
  let size = 1;
  while (size * barWidth < 1 && size < 2 ** 30) size *= 2;
  return size;
}
