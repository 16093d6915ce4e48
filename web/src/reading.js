// How the page reads a file: the reading controls (the order of the rows,
// the decimal and thousands marks, missing values, and which column holds
// which role), the columns a file's header names, and the reader's
// messages put in the words of those controls.
export const ROLES = ['date', 'time', 'open', 'high', 'low', 'close', 'volume'];

// The reading options from the controls' state: { newestFirst,
// decimalComma, thousands, strict, columns: { role: column } }.
export function readingOptions(controls) {
  return {
    newestFirst: controls.newestFirst,
    decimalComma: controls.decimalComma,
    thousands: controls.thousands,
    strict: controls.missing === 'refuse',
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

// The reader's words for its options, as the page's controls are named.
const CONTROL_WORDS = [
  [/--map ([a-z]+)=COLUMN/g, (_, role) => `"columns: ${role}"`],
  [/\(--map ([a-z]+)=[^)]*\)/g, (_, role) => `(the "columns: ${role}" control)`],
  [/--map/g, () => '"columns"'],
  [/--price/g, () => '"columns: close"'],
  [/\(--newest-first\)/g, () => '("newest first")'],
  [/--newest-first/g, () => '"newest first"'],
  [/\(--strict\)/g, () => '("missing values: refuse")'],
  [/--strict/g, () => '"missing values: refuse"'],
  [/--decimal-comma/g, () => '"decimal comma"'],
  [/--thousands/g, () => '"thousands grouping"'],
];

export function inPageTerms(message) {
  let out = message;
  for (const [pattern, words] of CONTROL_WORDS) out = out.replace(pattern, words);
  return out;
}
