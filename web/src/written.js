// Whether a computed result was written at each position, from what
// compute() reports: its written range, and where that range has gaps the
// bar field that decides them (the page's own results, and live ones, may
// carry a `written` mask instead, which then holds).
//
//   const at = writtenAt(result, bars);
//   if (at(i)) ... result.values[i] ...
//
// `bars` are the columns the result was computed over, as they were then.
export function writtenAt(result, bars) {
  if (result.written) {
    const mask = result.written;
    return (i) => mask[i] === 1;
  }
  const { first, last } = result.range;
  if (!result.gaps) return (i) => i >= first && i <= last;
  const field = bars[result.gapField];
  const lag = result.gapLag;
  // Compared as the module compares it, in single precision.
  if (!field) return () => false;
  return (i) => i >= first && i <= last && Math.fround(field[i - lag]) > 0;
}

// The same as a Uint8Array, 1 where the result was written.
export function writtenMask(result, bars, count = result.values.length) {
  if (result.written) return result.written;
  const at = writtenAt(result, bars);
  const mask = new Uint8Array(count);
  const { first, last } = result.range;
  for (let i = Math.max(0, first); i <= Math.min(last, count - 1); ++i) mask[i] = at(i) ? 1 : 0;
  return mask;
}
