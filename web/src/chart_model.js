// What the chart draws, from the bars read, the indicators asked for and
// their results: the candles (each opening at the previous close where the
// file has no open; from the open and close alone where it has no high and
// low), the series over the price, the signals, a volume pane, and a pane
// per other indicator with its reference levels. `definitions` maps each
// name to the indicator's definition from the module.
import { COLORS, labelOf, levelsOf, placement, signalStyle } from './drawing.js';
import { writtenAt } from './written.js';

// The candles share the bars' own columns where the file has them; the
// rest is worked out here, for the first `bars.count` bars, into arrays as
// long as the columns.
function candlesOf(bars) {
  const { close } = bars;
  const ranged = Boolean(bars.high && bars.low);
  const candles = {
    open: bars.open ?? new Float32Array(close.length),
    high: ranged ? bars.high : new Float32Array(close.length),
    low: ranged ? bars.low : new Float32Array(close.length),
    close,
  };
  return refreshCandles(candles, bars, 0);
}

// The candles of bars `from` .. bars.count - 1 again, after the bars changed
// there in place (live bars: the forming bar, and the bars that arrived).
export function refreshCandles(candles, bars, from) {
  const { count, close } = bars;
  if (!bars.open) for (let i = from; i < count; ++i) candles.open[i] = i > 0 ? close[i - 1] : close[i];
  if (bars.high && bars.low) return candles;
  for (let i = from; i < count; ++i) {
    const open = candles.open[i];
    candles.high[i] = Math.max(open, close[i], bars.high ? bars.high[i] : -Infinity);
    candles.low[i] = Math.min(open, close[i], bars.low ? bars.low[i] : Infinity);
  }
  return candles;
}

export function chartModel(bars, view, results, title, definitions) {
  const model = {
    count: bars.count,
    times: bars.times.some(Number.isFinite) ? bars.times : null,
    hasTime: bars.hasTime,
    zone: bars.zone,
    price: { title, candles: candlesOf(bars), overlays: [], markers: [] },
    panes: [],
  };
  if (bars.volume) model.panes.push({ title: 'volume', series: [], volume: bars.volume, levels: [] });
  let color = 0;
  view.indicators.forEach((entry, k) => {
    const result = results[k];
    if (!result || result.error) return;
    const definition = definitions.get(entry.name);
    const series = { label: labelOf(entry, result), values: result.values, written: writtenAt(result, bars) };
    const where = placement(entry, definition);
    if (where === 'markers') {
      model.price.markers.push({ ...series, style: signalStyle(entry.name) });
    } else if (where === 'price') {
      model.price.overlays.push({ ...series, color: COLORS[color++ % COLORS.length] });
    } else {
      model.panes.push({
        title: series.label,
        series: [{ ...series, color: COLORS[color++ % COLORS.length] }],
        levels: levelsOf(definition),
      });
    }
  });
  return model;
}
