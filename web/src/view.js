// What the page shows, as the address holds it:
//   ?i=EMA,close,12&i=VOLXG,5,0,2&i=MTM,10&view=2300,2610
// one `i` per indicator, its parameters in slot order (for DDEXG then
// extValue1, extValue2 and the data kind), and the visible bars. Anyone can
// send a link, so what an address may ask for is bounded, and whatever the
// page could not use is named in `problems` rather than dropped unsaid.
export const DEFAULT_VIEW = {
  indicators: [
    { name: 'EMA', params: ['close', 12] },
    { name: 'DMA', params: ['close', 0.3] },
    { name: 'VOLXG', params: [5, 0, 2] },
    { name: 'VRXG', params: [26, 13] },
    { name: 'MTM', params: [10] },
    { name: 'VR', params: [26] },
  ],
  range: null,
  // What "add" starts each indicator with.
  defaults: {
    CYOVAR: { name: 'CYOVAR', params: [5, 10, 20, 60] },
    DDEXG: { name: 'DDEXG', params: [1, 0], options: { ext: [1, 0], dataKind: 2 } },
    DMA: { name: 'DMA', params: ['close', 0.3] },
    DMKI: { name: 'DMKI', params: [14] },
    EMA: { name: 'EMA', params: ['close', 26] },
    KSTVAR: { name: 'KSTVAR', params: [5, 10, 20, 60] },
    MTM: { name: 'MTM', params: [10] },
    VOLXG: { name: 'VOLXG', params: [5, 0, 2] },
    VR: { name: 'VR', params: [26] },
    VROC: { name: 'VROC', params: [12] },
    VRXG: { name: 'VRXG', params: [26, 13] },
  },
};

// The bounds of an address.
export const ADDRESS_LIMITS = {
  indicators: 24, // `i=` entries
  wordLength: 24, // characters of one name or parameter
  // A visible range reaches no further than this from the bars.
  farthestBar: 1e9,
};

// The columns an averaged series may be.
export const SERIES_COLUMNS = ['close', 'open', 'high', 'low', 'volume'];
const PRICE_COLUMNS = new Set(['open', 'high', 'low', 'close']);
// DDEXG's words after its two parameters: extValue1, extValue2, data kind.
const DDEXG_EXTRAS = 3;

// Where an indicator is drawn, by its definition from the module: over the
// price ('price') when it smooths a price, as markers on it ('markers'), or
// in a pane of its own ('pane').
export function placement(entry, definition) {
  if (definition?.place === 'with_series') return PRICE_COLUMNS.has(entry.params[0]) ? 'price' : 'pane';
  if (definition?.place === 'signal') return 'markers';
  return 'pane';
}

export function encodeView(view) {
  const parts = view.indicators.map((e) => {
    const words = [e.name, ...e.params];
    if (e.name === 'DDEXG') words.push(...(e.options?.ext ?? [0, 0]), e.options?.dataKind ?? 0);
    return `i=${words.map((w) => encodeURIComponent(numberWord(w))).join(',')}`;
  });
  if (parts.length === 0) parts.push('i='); // no indicator, not the default ones
  if (view.range) parts.push(`view=${view.range.from},${view.range.to}`);
  return `?${parts.join('&')}`;
}

const numberWord = (w) => (typeof w !== 'number' ? String(w) : Number.isNaN(w) ? 'nan'
  : w === Infinity ? 'inf' : w === -Infinity ? '-inf' : String(w));

// A parameter as qxcalc's command line writes it: a decimal number, or
// nan, inf, -inf.
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;
function numberOf(word) {
  const w = word.trim().toLowerCase();
  if (w === 'nan' || w === '+nan' || w === '-nan') return NaN;
  if (w === 'inf' || w === '+inf' || w === 'infinity') return Infinity;
  if (w === '-inf' || w === '-infinity') return -Infinity;
  return NUMBER.test(w) ? Number(w) : undefined;
}

const cut = (text) => (text.length > 40 ? `${text.slice(0, 40)}…` : text);

// The view in an address, and what of it could not be used, or a null view
// when the address names no indicator and no range. `indicators` is the
// module's list ({ name, parameters }), by which names and parameter counts
// are checked.
export function decodeView(search, indicators) {
  const byName = new Map(indicators.map((d) => [d.name, d]));
  const query = new URLSearchParams(search);
  const problems = [];
  const known = new Set(['i', 'view', 'maxbars']);
  const unknown = [...new Set(query.keys())].filter((k) => !known.has(k));
  if (unknown.length > 0)
    problems.push(`${unknown.slice(0, 3).map((k) => `'${cut(k)}'`).join(', ')}${unknown.length > 3 ? ' and more' : ''}: ` +
      'not part of this page\'s address (i=, view=, maxbars=), left out');
  const entries = query.getAll('i');
  if (entries.length === 0 && !query.has('view')) return { view: null, problems };
  const view = structuredClone(DEFAULT_VIEW);
  if (query.has('i')) {
    const asked = entries.filter((text) => text !== '');
    if (asked.length > ADDRESS_LIMITS.indicators)
      problems.push(`${asked.length} indicators in the address; the page shows at most ` +
        `${ADDRESS_LIMITS.indicators}: the last ${asked.length - ADDRESS_LIMITS.indicators} left out`);
    view.indicators = [];
    for (const text of asked.slice(0, ADDRESS_LIMITS.indicators)) {
      const entry = decodeEntry(text, byName, problems);
      if (entry) view.indicators.push(entry);
    }
  }
  if (query.has('view')) {
    const text = query.get('view');
    const range = decodeRange(text);
    if (typeof range === 'string') problems.push(`view=${cut(text)}: ${range}; showing the latest bars`);
    else view.range = range;
  }
  return { view, problems };
}

// One `i=` entry, or null with the reason in `problems`.
function decodeEntry(text, byName, problems) {
  const [nameWord, ...words] = text.split(',');
  const name = nameWord.trim().toUpperCase();
  const definition = byName.get(name);
  const where = `i=${cut(text)}`;
  if (!definition) {
    problems.push(`${where}: no indicator ${cut(nameWord)}; the names are ${[...byName.keys()].join(' ')}`);
    return null;
  }
  const slots = definition.parameters.length + (name === 'DDEXG' ? DDEXG_EXTRAS : 0);
  if (words.length > slots) {
    problems.push(`${where}: ${name} takes ${slots} parameters; the other ${words.length - slots} left out`);
    words.length = slots;
  }
  const params = [];
  for (const [k, word] of words.entries()) {
    if (word.length > ADDRESS_LIMITS.wordLength) {
      problems.push(`${where}: parameter ${k + 1} is longer than ${ADDRESS_LIMITS.wordLength} characters; indicator left out`);
      return null;
    }
    if (k === 0 && definition.seriesFirst) {
      const column = word.trim().toLowerCase();
      if (!SERIES_COLUMNS.includes(column)) {
        problems.push(`${where}: the series of ${name} is one of ${SERIES_COLUMNS.join(', ')}, ` +
          `not '${word}'; indicator left out`);
        return null;
      }
      params.push(column);
      continue;
    }
    const value = numberOf(word);
    if (value === undefined) {
      problems.push(`${where}: parameter ${k + 1} of ${name} is not a number: '${word}'; indicator left out`);
      return null;
    }
    params.push(value);
  }
  const entry = { name, params };
  if (name === 'DDEXG') {
    const [v1 = 0, v2 = 0, kind = 0] = params.splice(definition.parameters.length);
    entry.options = { ext: [v1, v2], dataKind: Number.isFinite(kind) ? Math.trunc(kind) : 0 };
  }
  return entry;
}

// `from,to` as two bar numbers, or why it is not one.
function decodeRange(text) {
  const words = text.split(',');
  if (words.length !== 2) return 'not two bar numbers';
  const [from, to] = words.map(numberOf);
  if (![from, to].every(Number.isFinite)) return 'not two bar numbers';
  if (Math.abs(from) > ADDRESS_LIMITS.farthestBar || Math.abs(to) > ADDRESS_LIMITS.farthestBar)
    return `a bar number beyond ${ADDRESS_LIMITS.farthestBar.toLocaleString('en')}`;
  if (!(from < to)) return 'the first bar must come before the last';
  return { from, to };
}
