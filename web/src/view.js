// What the page shows, as the address holds it:
//   ?i=EMA,close,12&i=VOLXG,5,0,2&i=MTM,10&view=2300,2610
// one `i` per indicator, its parameters in slot order (for DDEXG then
// extValue1, extValue2 and the data kind), and the visible bars.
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

const PRICE_COLUMNS = new Set(['open', 'high', 'low', 'close']);

// Where an indicator is drawn, by its definition from the module: over the
// price ('price'), as markers on it ('markers'), or in a pane of its own
// ('pane').
export function placement(entry, definition) {
  if (definition?.place === 'signal') return 'markers';
  if (definition?.place === 'with_series') return PRICE_COLUMNS.has(entry.params[0]) ? 'price' : 'pane';
  return 'pane';
}

// The entry with its parameters as the indicator takes them: the series
// (EMA and DMA) as a column name, every other one as a number.
export function normalizeEntry(entry, definition) {
  const params = entry.params.map((p, k) => (k === 0 && definition?.seriesFirst ? String(p) : Number(p)));
  return { ...entry, params };
}

export function encodeView(view) {
  const parts = view.indicators.map((e) => {
    const words = [e.name, ...e.params];
    if (e.name === 'DDEXG') words.push(...(e.options?.ext ?? [0, 0]), e.options?.dataKind ?? 0);
    return `i=${words.map((w) => encodeURIComponent(String(w))).join(',')}`;
  });
  if (parts.length === 0) parts.push('i='); // no indicator, not the default ones
  if (view.range) parts.push(`view=${view.range.from},${view.range.to}`);
  return `?${parts.join('&')}`;
}

// The view in an address, or null when it names no indicator and no range.
export function decodeView(search) {
  const query = new URLSearchParams(search);
  const entries = query.getAll('i');
  const range = (query.get('view') ?? '').split(',').map(Number);
  if (entries.length === 0 && range.length !== 2) return null;
  const view = structuredClone(DEFAULT_VIEW);
  if (query.has('i')) {
    view.indicators = entries.filter((text) => text !== '').map((text) => {
      const [name, ...words] = text.split(',');
      const upper = name.toUpperCase();
      // A column name stays text (EMA and DMA's series); normalizeEntry
      // settles each word once the indicator's definition is known.
      const params = words.map((w) => (w.trim() !== '' && !Number.isNaN(Number(w)) ? Number(w) : w));
      const entry = { name: upper, params };
      if (upper === 'DDEXG') {
        const [v1 = 0, v2 = 0, kind = 0] = params.splice(2);
        entry.options = { ext: [v1, v2], dataKind: Math.trunc(kind) };
      }
      return entry;
    });
  }
  if (range.length === 2 && range.every(Number.isFinite)) view.range = { from: range[0], to: range[1] };
  return view;
}
