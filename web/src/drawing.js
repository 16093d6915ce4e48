// How each indicator is drawn and named on the page: where (over the price,
// as markers on it, or in a pane of its own: view.js's placement), its
// reference levels, its signal markers, and its label.
export { placement } from './view.js';

// The levels that an indicator's values are read against.
const LEVELS = { MTM: [100], CYOVAR: [100], VR: [70], VROC: [0], KSTVAR: [0] };
export const levelsOf = (name) => LEVELS[name] ?? [];

// The 0/1 signals, as markers on the candles.
export const SIGNAL_STYLE = {
  VOLXG: { position: 'belowBar', color: '#1b5e20' },
  VRXG: { position: 'aboveBar', color: '#6a1b9a' },
};

export const COLORS = ['#2962ff', '#e65100', '#8e24aa', '#00897b', '#c2185b', '#5d4037', '#1565c0', '#ef6c00'];

// One label per request: MTM(10), EMA(close,12), DDEXG(1,0,2.5,0,2).
export function labelOf(entry) {
  const words = entry.params.map(String);
  if (entry.name === 'DDEXG' && entry.options) words.push(...entry.options.ext.map(String), String(entry.options.dataKind));
  return `${entry.name}(${words.join(',')})`;
}
