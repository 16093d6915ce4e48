// How the page reads a file: the reading controls (the order of the rows,
// the decimal and thousands marks, missing values, and which column holds
// which role), the columns a file's header names, and the reader's
// messages put in the words of those controls.
import { labelOf } from './drawing.js';

export const ROLES = ['date', 'time', 'open', 'high', 'low', 'close', 'volume'];

// The forms of dates that the "date form" control names, for the files
// where the reader cannot tell the form (01/02/2024: month or day first);
// '' leaves it to the reader.
export const DATE_FORMS = ['%Y-%m-%d', '%m/%d/%Y', '%d/%m/%Y', '%b %d, %Y', '%d-%b-%Y'];

// The reading options from the controls' state: { newestFirst,
// decimalComma, thousands, missing, dateFormat, columns: { role: column } }.
export function readingOptions(controls) {
  return {
    newestFirst: controls.newestFirst,
    decimalComma: controls.decimalComma,
    thousands: controls.thousands,
    missing: controls.missing,
    dateFormat: controls.dateFormat,
    columns: Object.fromEntries(Object.entries(controls.columns).filter(([, column]) => column)),
  };
}

// The names in the header row at the start of `bytes` (the first line,
// split at its separator: the first comma, semicolon or tab outside quotes).
export function headerColumns(bytes) {
  const head = new TextDecoder().decode(bytes.subarray(0, Math.min(bytes.length, 65536)));
  const line = head.split(/\r?\n/, 1)[0].replace(/^\uFEFF/, '');
  let separator = ',';
  let quoted = false;
  for (const ch of line) {
    if (ch === '"') quoted = !quoted;
    else if (!quoted && (ch === ',' || ch === ';' || ch === '\t')) {
      separator = ch;
      break;
    }
  }
  const names = [];
  let field = '';
  quoted = false;
  for (let k = 0; k < line.length; ++k) {
    const ch = line[k];
    if (ch === '"' && quoted && line[k + 1] === '"') {
      field += '"';
      ++k;
    } else if (ch === '"') {
      quoted = !quoted;
    } else if (ch === separator && !quoted) {
      names.push(field.trim());
      field = '';
    } else {
      field += ch;
    }
  }
  names.push(field.trim());
  return names.filter((n) => n !== '').slice(0, 200);
}

// What a missing value does to an average that carries each value into the
// next (EMA, DMA over a column): every later value is NaN. Said once for
// each such indicator, in qxcalc's words (inPageTerms puts them in the
// page's), where missing values are read as NaN.
export function gapWarnings(bars, entries, results, name, missing) {
  if (missing !== 'nan') return [];
  const out = [];
  for (const [k, entry] of entries.entries()) {
    const column = entry.params[0];
    const line = typeof column === 'string' ? bars.missingLines?.[column] : 0;
    if (line)
      out.push(`${name}: the missing ${column} on line ${line} makes every later ${labelOf(entry, results[k])} value NaN ` +
        '(--missing previous carries the value before it forward, --missing drop leaves its row out)');
  }
  return out;
}

// The reader's words for its options, as the page's controls are named.
const CONTROL_WORDS = [
  [/--map ([a-z]+)=COLUMN/g, (_, role) => `"columns: ${role}"`],
  [/\(--map ([a-z]+)=[^)]*\)/g, (_, role) => `(the "columns: ${role}" control)`],
  [/--map/g, () => '"columns"'],
  [/--price/g, () => '"columns: close"'],
  [/\(--newest-first\)/g, () => '("newest first")'],
  [/--newest-first/g, () => '"newest first"'],
  [/\(--strict\)/g, () => '("missing values: refuse the file")'],
  [/--strict/g, () => '"missing values: refuse the file"'],
  [/--missing previous/g, () => '"missing values: carry the previous value"'],
  [/--missing drop/g, () => '"missing values: leave the row out"'],
  [/--date-format \.\.\./g, () => 'the "date form" control'],
  [new RegExp(`--date-format (${DATE_FORMS.map((f) => f.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|')})`, 'g'),
    (_, form) => `"date form: ${form}"`],
  [/--date-format/g, () => '"date form"'],
  [/--decimal-comma/g, () => '"decimal comma"'],
  [/--thousands/g, () => '"thousands grouping"'],
];

export function inPageTerms(message) {
  let out = message;
  for (const [pattern, words] of CONTROL_WORDS) out = out.replace(pattern, words);
  return out;
}
