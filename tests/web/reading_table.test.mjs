// The table of input files that qxcalc and the Python package read alike
// (tests/reading), read by the page's module: the same values to the bit,
// dates, instants and warnings, or the same refusal in the words of the
// page's controls.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, test } from 'node:test';

import { FIELDS, dateText, loadQx } from '../../web/src/qxfunc.js';
import { inPageTerms } from '../../web/src/reading.js';
import { ROOT, bitsOf } from './native.mjs';

const TABLE = join(ROOT, 'tests', 'reading');
const CASES = JSON.parse(readFileSync(join(TABLE, 'cases.json'), 'utf8'));

// The page's controls, as its messages name them.
const PAGE_NAMES = {
  newest_first: '"newest first"',
  date_format: '"date form: {}"',
  map: '"columns: {}"',
  missing_error: '"missing values: refuse the file"',
  thousands: '"thousands grouping"',
};
const worded = (template) =>
  template.replace(/\{(\w+)(?::([^}]*))?\}/g, (_, name, value) => PAGE_NAMES[name].replace('{}', value ?? ''));

function readingOptions(options = {}) {
  const columns = { ...(options.map ?? {}) };
  if (options.price) columns.close = options.price;
  return {
    newestFirst: Boolean(options.newest_first),
    decimalComma: Boolean(options.decimal_comma),
    thousands: Boolean(options.thousands),
    missing: options.missing ?? 'nan',
    dateFormat: options.date_format ?? '',
    columns,
    instants: true,
  };
}

let qx;
before(async () => {
  qx = await loadQx();
});

test('the shared table of input files reads as in qxcalc and Python', () => {
  for (const c of CASES) {
    const roles = Object.keys(c.columns ?? {}).length > 0 ? Object.keys(c.columns) : c.read ?? ['close'];
    const needs = Object.fromEntries(FIELDS.filter((f) => f === 'close' || roles.includes(f)).map((f) => [f, 'the table']));
    const read = () => qx.readCsv(readFileSync(join(TABLE, 'files', c.file)), c.file, needs, readingOptions(c.options));
    if (c.error) {
      assert.throws(read, (e) => {
        assert.equal(inPageTerms(e.message), worded(c.error), c.name);
        return true;
      }, c.name);
      continue;
    }
    const bars = read();
    for (const [role, values] of Object.entries(c.columns ?? {})) {
      assert.ok(bars[role], `${c.name}: ${role} not read (${bars.note})`);
      assert.deepEqual(Array.from(bars[role], bitsOf), values.map((v) => bitsOf(Number(v))), `${c.name}: ${role}`);
    }
    if (c.dates) assert.deepEqual(Array.from({ length: bars.count }, (_, i) => dateText(bars, i)), c.dates, c.name);
    if (c.instants) assert.deepEqual(Array.from(bars.instants), c.instants, c.name);
    for (const line of c.warnings ?? []) assert.ok(bars.warnings.map(inPageTerms).includes(worded(line)),
      `${c.name}: ${bars.warnings.join(' | ')}`);
  }
});
