// How each indicator is drawn on the page, from its definition in the
// module: where (over the price, as markers on it, or in a pane of its own:
// view.js's placement), its reference level, and the style of its markers.
export { placement } from './view.js';

// The levels that an indicator's values are read against.
export const levelsOf = (definition) => (definition?.level === undefined ? [] : [definition.level]);

// The 0/1 signals, as markers on the candles.
const SIGNAL_STYLE = {
  VOLXG: { position: 'belowBar', color: '#1b5e20' },
  VRXG: { position: 'aboveBar', color: '#6a1b9a' },
};
export const signalStyle = (name) => SIGNAL_STYLE[name] ?? { position: 'aboveBar', color: '#1b5e20' };

export const COLORS = ['#2962ff', '#e65100', '#8e24aa', '#00897b', '#c2185b', '#5d4037', '#1565c0', '#ef6c00'];

// A request's label, as the module gives it with its result: MTM(10),
// EMA(close,12), DDEXG(1,0,ext=2.5,0,kind=2).
export const labelOf = (entry, result) => result?.label ?? entry.name;
