// What the chart draws, from the bars read, the indicators asked for and
// their results: the candles (each opening at the previous close where the
// file has no open; from the open and close alone where it has no high and
// low), the series over the price, the signals, a volume pane, and a pane
// per other indicator with its reference levels. `definitions` maps each
// name to the indicator's definition from the module.
import { COLORS, labelOf, levelsOf, placement, signalStyle } from './drawing.js';

function candlesOf(bars) {
  const { count, close } = bars;
  const open = bars.open ?? Float32Array.from(close, (c, i) => (i > 0 ? close[i - 1] : c));
  if (bars.high && bars.low) return { open, high: bars.high, low: bars.low, close };
  const high = new Float32Array(count);
  const low = new Float32Array(count);
  for (let i = 0; i < count; ++i) {
    high[i] = Math.max(open[i], close[i], bars.high ? bars.high[i] : -Infinity);
    low[i] = Math.min(open[i], close[i], bars.low ? bars.low[i] : Infinity);
  }
  return { open, high, low, close };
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
    const series = { label: labelOf(entry, result), values: result.values, written: result.written };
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
