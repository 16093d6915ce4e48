// The controls beside the chart: one row per indicator with its parameters
// (a change calls `changed()`), and the reading controls' column choices.
import { SERIES_COLUMNS } from './view.js';
import { ROLES } from './reading.js';

function numberInput(value, whole, onChange) {
  const input = document.createElement('input');
  input.type = 'number';
  input.step = whole ? '1' : 'any';
  input.value = String(value ?? '');
  input.addEventListener('change', () => onChange(Number(input.value)));
  return input;
}

function labelled(symbol, meaning, input) {
  const label = document.createElement('label');
  label.textContent = `${symbol} `;
  label.title = meaning;
  label.append(input);
  return label;
}

export function renderIndicators(list, view, byName, results, changed) {
  list.replaceChildren();
  view.indicators.forEach((entry, k) => {
    const definition = byName.get(entry.name);
    const row = document.createElement('div');
    row.className = 'indicator';
    const name = document.createElement('strong');
    name.textContent = entry.name;
    name.title = `${definition.title}: ${definition.output}`;
    row.append(name);
    definition.parameters.forEach((p, slot) => {
      let input;
      if (slot === 0 && definition.seriesFirst) {
        input = document.createElement('select');
        for (const column of SERIES_COLUMNS) input.add(new Option(column, column));
        input.value = entry.params[0];
        input.addEventListener('change', () => {
          entry.params[0] = input.value;
          changed();
        });
      } else {
        input = numberInput(entry.params[slot], p.whole, (v) => {
          entry.params[slot] = v;
          changed();
        });
      }
      row.append(labelled(p.symbol, p.meaning, input));
    });
    if (entry.name === 'DDEXG') {
      const o = entry.options;
      const extras = [['V1', 'extValue1', (v) => (o.ext[0] = v), o.ext[0], false],
        ['V2', 'extValue2', (v) => (o.ext[1] = v), o.ext[1], false],
        ['K', 'data kind', (v) => (o.dataKind = Number.isFinite(v) ? Math.trunc(v) : 0), o.dataKind, true]];
      for (const [symbol, meaning, set, value, whole] of extras)
        row.append(labelled(symbol, meaning, numberInput(value, whole, (v) => {
          set(v);
          changed();
        })));
    }
    const remove = document.createElement('button');
    remove.textContent = '×';
    remove.title = 'remove';
    remove.addEventListener('click', () => {
      view.indicators.splice(k, 1);
      changed();
    });
    row.append(remove);
    const error = results[k]?.error;
    if (error) {
      const why = document.createElement('div');
      why.className = 'refusal';
      why.textContent = error;
      row.append(why);
    }
    list.append(row);
  });
}

// One select per role, offering the file's columns; "by name" leaves the
// reader to find the role under its usual names.
export function renderColumnChoices(box, names, chosen, changed) {
  box.replaceChildren();
  for (const role of ROLES) {
    const select = document.createElement('select');
    select.add(new Option('by name', ''));
    for (const name of names) select.add(new Option(name, name));
    if (chosen[role] && !names.includes(chosen[role])) select.add(new Option(chosen[role], chosen[role]));
    select.value = chosen[role] ?? '';
    select.setAttribute('aria-label', `columns: ${role}`);
    select.dataset.role = role;
    select.addEventListener('change', () => {
      chosen[role] = select.value;
      changed();
    });
    const label = document.createElement('label');
    label.textContent = `${role} `;
    label.append(select);
    box.append(label);
  }
}
