// The table beside the chart: every value at one bar, as the shortest text
// that reads back as the same float, "—" where the routine wrote nothing.
import { floatText } from './float_text.js';
import { labelOf } from './drawing.js';
import { dateText } from './bar_dates.js';
import { timeText } from './time_axis.js';
import { writtenAt } from './written.js';

export function showValues(table, bars, view, results, i) {
  if (!bars) {
    table.replaceChildren();
    return;
  }
  const when = Number.isFinite(bars.times[i]) ? timeText(bars.times[i], bars.hasTime) : dateText(bars, i);
  const rows = [['bar', `${i}`], [`${bars.dateHeader || 'date'}${bars.zone ? ` (${bars.zone})` : ''}`, when || '—']];
  for (const f of ['open', 'high', 'low', 'close', 'volume']) if (bars[f]) rows.push([f, floatText(bars[f][i])]);
  view.indicators.forEach((entry, k) => {
    const r = results[k];
    const text = !r || r.error ? 'refused' : writtenAt(r, bars)(i) ? floatText(r.values[i]) : '—';
    rows.push([labelOf(entry, r), text]);
  });
  table.replaceChildren(
    ...rows.map(([name, value]) => {
      const tr = document.createElement('tr');
      const th = document.createElement('th');
      th.textContent = name;
      const td = document.createElement('td');
      td.textContent = value;
      tr.append(th, td);
      return tr;
    }),
  );
  table.dataset.bar = String(i);
}
