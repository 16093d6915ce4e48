// Runs the native qxcalc (build/native/qxcalc) and reads its CSV output.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { writtenMask } from '../../web/src/written.js';

export const ROOT = fileURLToPath(new URL('../..', import.meta.url));
export const QXCALC = join(ROOT, 'build', 'native', 'qxcalc');
export const SAMPLE = join(ROOT, 'data', 'sample.csv');

export function requireQxcalc() {
  if (!existsSync(QXCALC)) throw new Error(`${QXCALC} is missing: build the native preset first`);
}

// Splits one CSV line whose fields may be in double quotes.
function fields(line) {
  const out = [];
  for (let i = 0; i <= line.length; ) {
    if (line[i] === '"') {
      let text = '';
      for (++i; i < line.length; ++i) {
        if (line[i] === '"' && line[i + 1] === '"') (text += '"'), ++i;
        else if (line[i] === '"') break;
        else text += line[i];
      }
      out.push(text);
      i += 2;
    } else {
      const end = line.indexOf(',', i);
      out.push(line.slice(i, end < 0 ? line.length : end));
      i = end < 0 ? line.length + 1 : end + 1;
    }
  }
  return out;
}

// Every job of one qxcalc run over `file` (`flags` before it): for each, the
// returned value, the look-back answer and its output column as text (''
// where not written), from the output and the --verbose lines.
export function runQxcalc(file, jobs, flags = []) {
  const run = spawnSync(QXCALC, ['--verbose', ...flags, file, ...jobs.flatMap((j) => j.args)], {
    encoding: 'utf8', maxBuffer: 1 << 30,
  });
  if (run.status !== 0) throw new Error(`qxcalc failed: ${run.stderr}`);
  const reports = run.stderr.split('\n').filter((l) => / returned -?\d+; look-back -?\d+$/.test(l));
  if (reports.length !== jobs.length) throw new Error(`qxcalc reported ${reports.length} jobs:\n${run.stderr}`);
  const rows = run.stdout.split('\n').filter((l) => l !== '').map(fields);
  return jobs.map((job, k) => {
    const [, returned, lookback] = reports[k].match(/returned (-?\d+); look-back (-?\d+)$/);
    return {
      returned: Number(returned),
      lookback: Number(lookback),
      header: rows[0][2 + k],
      column: rows.slice(1).map((r) => r[2 + k]),
      close: rows.slice(1).map((r) => r[1]),
    };
  });
}

// qxcalc's message for a run that fails (exit status 2): its one line.
export function qxcalcMessage(file, args) {
  const run = spawnSync(QXCALC, [file, ...args], { encoding: 'utf8' });
  if (run.status !== 2) throw new Error(`qxcalc ${args.join(' ')}: status ${run.status}, expected 2`);
  return run.stderr.split('\n')[0];
}

// The float a qxcalc number denotes, as the bits of a Float32Array entry.
const scratch = new Float32Array(1);
const scratchBits = new Uint32Array(scratch.buffer);
export function bitsOf(x) {
  scratch[0] = x;
  return scratchBits[0];
}

const numberOf = (text) => (text === 'inf' ? Infinity : text === '-inf' ? -Infinity : Number(text));

// Compares what the module computed over `bars` with qxcalc's column: the
// same written positions, NaN where qxcalc wrote a NaN, and every other
// value to the bit. Returns the first difference in words, or null.
export function firstDifference(computed, expected, bars) {
  const { values } = computed;
  const written = writtenMask(computed, bars);
  if (values.length !== expected.column.length)
    return `${values.length} values, qxcalc wrote ${expected.column.length} rows`;
  for (let i = 0; i < values.length; ++i) {
    const text = expected.column[i];
    const where = `bar ${i}: computed ${values[i]} (written ${written[i]}), qxcalc '${text}'`;
    if ((text !== '') !== (written[i] === 1)) return where;
    if (text === '') continue;
    if (text === 'nan' || text === '-nan') {
      if (!Number.isNaN(values[i])) return where;
    } else if (bitsOf(values[i]) !== bitsOf(numberOf(text))) {
      return where;
    }
  }
  return null;
}
