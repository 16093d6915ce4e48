// How many bars the page holds. Each bar costs its columns on the page and
// in the worker (about 100 bytes with the indicators' results) and the
// file's text while it is read; past this, qxcalc is the tool.
export const MAX_BARS = 2000000;

// The limit for this address: `?maxbars=N` may lower it (to try the limit
// on a small file), never raise it. Returns { maxBars, problem }.
export function maxBarsOf(search) {
  const text = new URLSearchParams(search).get('maxbars');
  if (text === null) return { maxBars: MAX_BARS, problem: '' };
  const n = Number(text);
  if (Number.isInteger(n) && n >= 1 && n <= MAX_BARS) return { maxBars: n, problem: '' };
  return {
    maxBars: MAX_BARS,
    problem: `maxbars=${text.slice(0, 24)}: not a whole number from 1 to ${MAX_BARS.toLocaleString('en')}; ` +
      `the limit stays ${MAX_BARS.toLocaleString('en')} bars`,
  };
}

// The message for a file of more bars than the page holds.
export function tooManyBars(name, maxBars) {
  return `${name}: more than ${maxBars.toLocaleString('en')} bars, the most this page holds; ` +
    `for a file this long use qxcalc (qxcalc ${name} MTM 10 > out.csv), or open a part of the file`;
}
