// The module in JavaScript: the same C++ routines, host layer and CSV
// reader as qxcalc, compiled to WebAssembly (web/dist/qxweb.mjs, built by
// scripts/build.sh).
//
//   const qx = await loadQx();
//   const { values, range, gaps } = qx.compute('MTM', { close }, [10]);
//
// `values` is a Float32Array with what the routine wrote (NaN where it wrote
// nothing), `range` the positions it wrote ({ first, last }), all of them
// unless `gaps` (writtenAt() tells). A request that the routine refuses
// throws a RefusalError whose message is the host layer's sentence, e.g.
// "MTM: the period N must be at least 1; got 0".
import createQxModule from '../dist/qxweb.mjs';

export { dateText } from './bar_dates.js';
export { writtenAt, writtenMask } from './written.js';

export class RefusalError extends Error {
  constructor(message) {
    super(message);
    this.name = 'RefusalError';
  }
}

// A CSV text that the reader refused: the message names the file, line and
// column, as qxcalc's does.
export class CsvError extends Error {
  constructor(message) {
    super(message);
    this.name = 'CsvError';
  }
}

export const FIELDS = ['high', 'low', 'close', 'volume'];
// What a missing value gives, as qxcalc's --missing: NaN, the value of the
// row before, no bar (the row left out), or a refusal.
export const MISSING = ['nan', 'previous', 'drop', 'error'];
// The columns that a series parameter may name.
const SERIES_NAMES = [...FIELDS, 'open'];

const SLOT_ABSENT = 0;
const SLOT_NUMBER = 1;
const SLOT_SERIES = 2;
// The int32s that qxweb_compute reports: returned, look-back, the written
// range's first and last, whether it has gaps, the field and lag that
// decide them.
const OUTCOME_SIZE = 7;

export async function loadQx() {
  return new Qx(await createQxModule());
}

class Qx {
  constructor(module) {
    this.m = module;
    this.indicators = JSON.parse(this.#takeText(module._qxweb_indicators_json()));
    this.byName = new Map(this.indicators.map((d) => [d.name, d]));
    this.version = module.UTF8ToString(module._qxweb_version());
  }

  indicator(name) {
    const found = this.byName.get(String(name).toUpperCase());
    if (!found)
      throw new Error(
        `${name}: no such indicator; the names are ${[...this.byName.keys()].join(' ')}`,
      );
    return found;
  }

  // Reads bars from CSV text (a string or UTF-8 bytes) by qxcalc's rules.
  // `needs` says which of the columns high, low, close and volume must be
  // present and what reads them, for the message: { volume: 'VR 26' }.
  // Returns the four fields and the open as Float32Arrays (null where the
  // file has no such column, or the reader refused a field of it: `note`
  // says why), and each bar's time:
  // `times` in seconds since 1970 on the file's own clock (NaN where the
  // dates could not be read), `zone` ('UTC', 'UTC+01:00', or '' where the
  // file gave none) and `hasTime`; the dates as written through dateText().
  // `warnings` holds the reader's warnings (missing values, a volume column
  // read from another), each a line; `missingLines` the first line with a
  // missing value in each column ({ close: 102 }; 0 for none).
  // `options`: { newestFirst, decimalComma, thousands, missing, dateFormat,
  // columns, instants }, qxcalc's --newest-first, --decimal-comma, --thousands,
  // --missing (one of MISSING), --date-format
  // ('%d/%m/%Y', 'DMY') and --map ({ close: 'Adj Close' }); with
  // `instants: true` also `instants`, each bar's milliseconds since 1970
  // UTC (a date without an offset taken as UTC).
  readCsv(text, name = 'bars.csv', needs = { close: 'the chart' }, options = {}) {
    const bytes = text instanceof Uint8Array ? text : new TextEncoder().encode(text);
    const textPtr = this.#copyIn(bytes);
    try {
      return this.readCsvAt(textPtr, bytes.length, name, needs, options);
    } finally {
      this.m._free(textPtr);
    }
  }

  // The same from the text that `pull(size)` hands out, a piece at a time:
  // each call gives the next bytes (a Uint8Array of at most `size`, empty
  // at the end), or null to stop the reading (which then throws a CsvError
  // saying "read error"). Only a buffer of the text is held at a time, so
  // a file takes little more memory than its bars.
  readCsvPulled(pull, name, needs, options = {}) {
    const m = this.m;
    m.qxPull = (pointer, size) => {
      const bytes = pull(size);
      if (bytes === null) return -1;
      m.HEAPU8.set(bytes.subarray(0, size), pointer);
      return Math.min(bytes.length, size);
    };
    try {
      return this.readCsvAt(0, 0, name, needs, options);
    } finally {
      m.qxPull = null;
    }
  }

  // The same from `length` bytes already in the module's memory at `textPtr`
  // (see allocate()), so that a large file is not copied twice.
  readCsvAt(textPtr, length, name, needs, options = {}) {
    const m = this.m;
    const missing = MISSING.indexOf(options.missing ?? 'nan');
    if (missing < 0) throw new CsvError(`${name}: missing values are one of ${MISSING.join(', ')}; got '${options.missing}'`);
    const namePtr = this.#string(name);
    const byPtrs = FIELDS.map((f) => (needs[f] ? this.#string(needs[f]) : 0));
    const flags = (options.newestFirst ? 1 : 0) | (options.decimalComma ? 2 : 0) | (options.thousands ? 4 : 0);
    const columns = Object.entries(options.columns ?? {}).filter(([, column]) => column)
      .map(([role, column]) => `${role}=${column}`).join('\n');
    const columnsPtr = this.#string(columns);
    const formPtr = this.#string(options.dateFormat ?? '');
    const table = m._qxweb_read_csv(textPtr, length, namePtr, ...byPtrs, flags, missing, formPtr, columnsPtr);
    for (const p of [namePtr, columnsPtr, formPtr, ...byPtrs]) if (p) m._free(p);
    if (!table) throw new CsvError(`${name}: out of memory`);
    try {
      const error = m.UTF8ToString(m._qxweb_table_error(table));
      if (error) throw new CsvError(error);
      const count = m._qxweb_table_count(table);
      const read = m._qxweb_table_fields(table);
      const column = (k) => {
        const ptr = m._qxweb_table_column(table, k);
        return ptr && (k === 4 || read & (1 << k)) ? m.HEAPF32.slice(ptr >> 2, (ptr >> 2) + count) : null;
      };
      const bars = { count, high: column(0), low: column(1), close: column(2), volume: column(3) };
      bars.open = column(4);
      // Why a column the chart would show (open, high, low, volume) was not
      // read, or '': the file lacks it, or the reader refused a field of it.
      bars.note = m.UTF8ToString(m._qxweb_table_note(table));
      bars.missingLines = Object.fromEntries(['high', 'low', 'close', 'volume', 'open']
        .map((f, k) => [f, m._qxweb_table_missing_line(table, k)]));
      const warnings = m.UTF8ToString(m._qxweb_table_warnings(table));
      bars.warnings = warnings ? warnings.split('\n') : [];
      bars.dateHeader = m.UTF8ToString(m._qxweb_table_date_header(table));
      const timesPtr = m._qxweb_table_times(table);
      bars.times = m.HEAPF64.slice(timesPtr >> 3, (timesPtr >> 3) + count);
      bars.zone = m.UTF8ToString(m._qxweb_table_zone(table));
      if (options.instants) {
        // Two 32-bit halves each, the high one signed.
        const at = m._qxweb_table_instants(table) >> 2;
        bars.instants = Float64Array.from({ length: m._qxweb_table_instant_count(table) },
          (_, i) => m.HEAP32[at + 2 * i + 1] * 2 ** 32 + m.HEAPU32[at + 2 * i]);
      }
      bars.hasTime = m._qxweb_table_has_time(table) === 1;
      const datePtr = m._qxweb_table_date_text(table);
      const endsPtr = m._qxweb_table_date_ends(table) >> 2;
      bars.dateText = bars.dateHeader
        ? m.HEAPU8.slice(datePtr, datePtr + m._qxweb_table_date_text_size(table)) : new Uint8Array(0);
      bars.dateEnds = bars.dateHeader ? m.HEAPU32.slice(endsPtr, endsPtr + count) : new Uint32Array(count);
      return bars;
    } finally {
      m._qxweb_release_table(table);
    }
  }

  // The bytes of memory the module holds (it grows, and never gives back).
  get memoryBytes() {
    return this.m.HEAPU8.length;
  }

  // `size` bytes of the module's memory, for readCsvAt(): { pointer, view(),
  // release() }; view() is valid until the memory next grows.
  allocate(size) {
    const m = this.m;
    const pointer = m._malloc(Math.max(size, 4));
    if (!pointer) throw new Error(`out of memory for ${size.toLocaleString('en')} bytes`);
    return { pointer, view: () => m.HEAPU8.subarray(pointer, pointer + size), release: () => m._free(pointer) };
  }

  // Bar records laid out once from columns ({ high, low, close, volume },
  // any of them absent), for many compute calls. Release with release().
  prepare(columns) {
    const count = columnCount(columns);
    const m = this.m;
    const pointers = FIELDS.map((f) => (columns[f] ? this.#copyIn(toFloat32(columns[f], count)) : 0));
    const bars = m._qxweb_make_bars(count, ...pointers);
    for (const p of pointers) if (p) m._free(p);
    if (!bars) throw new Error('out of memory');
    return { bars, count, columns, release: () => m._qxweb_release_bars(bars) };
  }

  // One call of indicator `name`. `columns` holds the bar fields (or is what
  // prepare() returned). `params` fills the parameter slots in order: numbers,
  // and for EMA and DMA first the series, as a column name ('close') or as
  // an array of one value per bar. `options` gives DDEXG's { ext: [V1, V2],
  // dataKind }, and what to hand back: `into`, a Float32Array of one value
  // per bar to copy the values into (else a new one), and `written: true`
  // for the mask of the written positions as well.
  compute(name, columns, params = [], options = {}) {
    const indicator = this.indicator(name);
    if (params.length > 4) throw new Error(`${indicator.name}: at most four parameters; got ${params.length}`);
    const prepared = columns && columns.bars !== undefined ? columns : this.prepare(columns);
    const m = this.m;
    const count = prepared.count;
    const into = options.into;
    const allocations = [];
    const alloc = (bytes) => {
      const p = m._malloc(Math.max(bytes, 4));
      if (!p) throw new Error('out of memory');
      allocations.push(p);
      return p;
    };
    try {
      if (into !== undefined && !(into instanceof Float32Array && into.length === count))
        throw new Error(`${indicator.name}: the values go into a Float32Array of ${count} values (one per bar); ` +
          `got ${into?.constructor?.name ?? typeof into}${into?.length === undefined ? '' : ` of ${into.length}`}`);
      const kinds = new Int32Array(4);
      const numbers = new Float32Array(4);
      let seriesPtr = 0;
      params.forEach((p, k) => {
        if (typeof p === 'number') {
          kinds[k] = SLOT_NUMBER;
          numbers[k] = p;
          return;
        }
        if (k !== 0 || !indicator.seriesFirst)
          throw new Error(`${indicator.name}: parameter ${k + 1} must be a number; got ${typeof p} ${String(p).slice(0, 24)}`);
        kinds[0] = SLOT_SERIES;
        seriesPtr = this.#seriesIn(indicator, prepared, p, alloc);
      });
      const kindsPtr = alloc(16);
      m.HEAP32.set(kinds, kindsPtr >> 2);
      const numbersPtr = alloc(16);
      m.HEAPF32.set(numbers, numbersPtr >> 2);
      const resultPtr = alloc(count * 4);
      const writtenPtr = options.written ? alloc(count) : 0;
      const outcomePtr = alloc(OUTCOME_SIZE * 4);
      const namePtr = this.#string(indicator.name);
      allocations.push(namePtr);
      const [ext1, ext2] = options.ext ?? [0, 0];
      const sentence = m._qxweb_compute(
        namePtr, prepared.bars, count, kindsPtr, numbersPtr, seriesPtr,
        ext1, ext2, options.dataKind ?? 0, resultPtr, writtenPtr, outcomePtr,
      );
      if (sentence) throw new RefusalError(this.#takeText(sentence));
      const outcome = m.HEAP32.subarray(outcomePtr >> 2, (outcomePtr >> 2) + OUTCOME_SIZE);
      const result = m.HEAPF32.subarray(resultPtr >> 2, (resultPtr >> 2) + count);
      const gaps = outcome[4] !== 0;
      const computed = {
        values: into ? (into.set(result), into) : result.slice(),
        returned: outcome[0],
        lookback: outcome[1],
        // The positions the routine wrote: first .. last, every one of them
        // unless `gaps`; then position i of them is written where the bar
        // field `gapField` at i - gapLag is above 0 (see writtenAt()).
        range: { first: outcome[2], last: outcome[3] },
        gaps,
        gapField: gaps ? FIELDS[outcome[5]] : null,
        gapLag: outcome[6],
      };
      if (writtenPtr) computed.written = m.HEAPU8.slice(writtenPtr, writtenPtr + count);
      return computed;
    } finally {
      for (const p of allocations) m._free(p);
      if (prepared !== columns) prepared.release();
    }
  }

  // Where the series `p` (a column name, or one value per bar) is in the
  // module's memory: the column the prepared bars hold, or a copy.
  #seriesIn(indicator, prepared, p, alloc) {
    const m = this.m;
    const count = prepared.count;
    let series = p;
    if (typeof p === 'string') {
      const column = p.toLowerCase();
      series = SERIES_NAMES.includes(column) && Object.hasOwn(prepared.columns, column)
        ? prepared.columns[column] : null;
      if (!series)
        throw new Error(`${indicator.name}: no column '${p}' for the series; ` +
          `the bars have ${SERIES_NAMES.filter((f) => prepared.columns[f]).join(', ')}`);
      const held = FIELDS.indexOf(column);
      if (held >= 0 && series.length === count) return m._qxweb_bars_column(prepared.bars, held);
    } else if (!(series && typeof series.length === 'number')) {
      throw new Error(`${indicator.name}: the series must be a column name or an array of numbers`);
    }
    if (series.length !== count)
      throw new Error(`${indicator.name}: the series has ${series.length} values; ` +
        `the bars are ${count} (one value per bar)`);
    const pointer = alloc(count * 4);
    m.HEAPF32.set(toFloat32(series, count), pointer >> 2);
    return pointer;
  }

  // The label of a request, as qxcalc and Python head their output:
  // 'MTM(10)', 'EMA(close,12)', 'DDEXG(1,0,ext=2.5,0,kind=2)'. `params` and
  // `options` as compute() takes them; a series given as values is 'series'.
  label(name, params = [], options = undefined) {
    const indicator = this.indicator(name);
    const m = this.m;
    const numbers = params.filter((p, k) => !(k === 0 && indicator.seriesFirst)).map(Number);
    const series = indicator.seriesFirst ? (typeof params[0] === 'string' ? params[0] : 'series') : null;
    const numbersPtr = this.#copyIn(new Float32Array(numbers));
    const namePtr = this.#string(indicator.name);
    const seriesPtr = series === null ? 0 : this.#string(series);
    try {
      const [ext1, ext2] = options?.ext ?? [0, 0];
      const text = m._qxweb_label(namePtr, numbers.length, numbersPtr, seriesPtr, options ? 1 : 0,
        ext1, ext2, options?.dataKind ?? 0);
      return this.#takeText(text);
    } finally {
      for (const p of [numbersPtr, namePtr, seriesPtr]) if (p) m._free(p);
    }
  }

  #copyIn(typed) {
    const bytes = new Uint8Array(typed.buffer, typed.byteOffset, typed.byteLength);
    const p = this.m._malloc(Math.max(bytes.length, 4));
    if (!p) throw new Error('out of memory');
    this.m.HEAPU8.set(bytes, p);
    return p;
  }

  #string(text) {
    const m = this.m;
    const size = m.lengthBytesUTF8(text) + 1;
    const p = m._malloc(size);
    m.stringToUTF8(text, p, size);
    return p;
  }

  #takeText(p) {
    const text = this.m.UTF8ToString(p);
    this.m._qxweb_release_text(p);
    return text;
  }
}

function columnCount(columns) {
  let count = null;
  for (const f of FIELDS) {
    if (!columns[f]) continue;
    if (count !== null && columns[f].length !== count)
      throw new Error(`the columns differ in length: ${f} has ${columns[f].length} values, ` +
        `the ones before it ${count}; give one value per bar in each`);
    count = columns[f].length;
  }
  if (count === null) throw new Error('no columns: give at least one of high, low, close, volume');
  return count;
}

function toFloat32(values, count) {
  if (values.length !== count) throw new Error(`a series of ${values.length} values for ${count} bars`);
  return values instanceof Float32Array ? values : Float32Array.from(values);
}
