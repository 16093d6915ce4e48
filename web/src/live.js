// Live bars in JavaScript: a stream of one indicator over the module's own
// stream, whose values after every push (a closed bar) and update (the
// forming bar) are the bits that one call over all bars so far gives; and
// a replay of loaded bars as ticks, for the page's live mode.
//
//   const s = new LiveStream(qx, 'MTM', [10]);
//   const { first, last } = s.push({ close: 10.5 });
//   s.values(); // Float32Array, NaN where the routine writes nothing
import { RefusalError } from './qxfunc.js';

export class LiveStream {
  // `params` as compute() takes them: numbers in slot order; for EMA and
  // DMA first the series (its column's name, the value pushed as close).
  constructor(qx, name, params = [], options = {}) {
    const indicator = qx.indicator(name);
    const m = qx.m;
    this.m = m;
    this.name = indicator.name;
    const numbers = new Float32Array(4);
    params.forEach((p, k) => {
      if (typeof p === 'number') numbers[k] = p;
    });
    const [ext1, ext2] = options.ext ?? [0, 0];
    const numbersPtr = m._malloc(16);
    const namePtr = m._malloc(m.lengthBytesUTF8(indicator.name) + 1);
    const errorPtr = m._malloc(4);
    try {
      m.HEAPF32.set(numbers, numbersPtr >> 2);
      m.stringToUTF8(indicator.name, namePtr, m.lengthBytesUTF8(indicator.name) + 1);
      this.ptr = m._qxweb_stream_make(namePtr, numbersPtr, ext1, ext2, options.dataKind ?? 0, errorPtr);
      const error = m.HEAP32[errorPtr >> 2];
      if (!this.ptr) {
        const text = m.UTF8ToString(error);
        m._qxweb_release_text(error);
        throw new RefusalError(text);
      }
    } finally {
      for (const p of [numbersPtr, namePtr, errorPtr]) m._free(p);
    }
    this.changePtr = m._malloc(16);
  }

  #feed(push, bar) {
    const m = this.m;
    const status = m._qxweb_stream_feed(
      this.ptr, push ? 1 : 0, bar.high ?? 0, bar.low ?? 0, bar.close ?? 0, bar.volume ?? 0, this.changePtr,
    );
    if (status !== 0) throw new Error(`${this.name}: out of memory`);
    const first = m.HEAPF64[this.changePtr >> 3];
    const last = m.HEAPF64[(this.changePtr >> 3) + 1];
    return { first, last };
  }

  // Appends a closed bar; returns the positions that changed.
  push(bar) {
    return this.#feed(true, bar);
  }

  // Replaces the forming bar (before any bar, starts one).
  update(bar) {
    return this.#feed(false, bar);
  }

  get size() {
    return this.m._qxweb_stream_size(this.ptr);
  }

  get returned() {
    return this.m._qxweb_stream_returned(this.ptr);
  }

  get lookback() {
    return this.m._qxweb_stream_lookback(this.ptr);
  }

  // Values (and written marks) from `first` to `last`, copied out.
  values(first = 0, last = this.size - 1) {
    const p = this.m._qxweb_stream_values(this.ptr) >> 2;
    return this.m.HEAPF32.slice(p + first, p + last + 1);
  }

  written(first = 0, last = this.size - 1) {
    const p = this.m._qxweb_stream_written(this.ptr);
    return this.m.HEAPU8.slice(p + first, p + last + 1);
  }

  release() {
    this.m._qxweb_stream_release(this.ptr);
    this.m._free(this.changePtr);
    this.ptr = 0;
  }
}

// The forming bar after tick t of `ticks` (1 .. ticks) of bar i: it opens
// at the open (or the close before), reaches its low and its high on the
// way, and closes at its close on the last tick; the volume grows evenly.
// Columns the bars do not have are left out.
export function formingBar(bars, i, t, ticks) {
  const close = bars.close[i];
  const bar = {};
  if (t >= ticks) {
    for (const f of ['high', 'low', 'close', 'volume']) if (bars[f]) bar[f] = bars[f][i];
    return bar;
  }
  const open = bars.open ? bars.open[i] : i > 0 ? bars.close[i - 1] : close;
  const share = t / ticks;
  const price = Math.fround(open + (close - open) * share);
  if (bars.high) bar.high = share >= 0.5 ? bars.high[i] : Math.max(open, price);
  if (bars.low) bar.low = share >= 0.25 ? bars.low[i] : Math.min(open, price);
  bar.close = price;
  if (bars.volume) bar.volume = Math.fround(bars.volume[i] * share);
  return bar;
}

// Loaded bars replayed as ticks into one stream per job: step() makes the
// next tick and returns what changed.
export class Replay {
  constructor(qx, bars, jobs, ticks) {
    this.bars = bars;
    this.ticks = Math.max(1, Math.floor(ticks));
    this.streams = jobs.map((job) => {
      try {
        return { stream: new LiveStream(qx, job.name, job.params, job.options), series: job.params[0] };
      } catch (error) {
        return { error: error.message };
      }
    });
    this.bar = 0; // the forming bar
    this.tick = 0; // ticks of it so far
  }

  get done() {
    return this.bar >= this.bars.count;
  }

  // Why each job has no stream (null where it has one).
  get errors() {
    return this.streams.map((s) => s.error ?? null);
  }

  // Up to `count` ticks; for each job the range of positions changed over
  // them, with the values and written marks there.
  step(count) {
    const ranges = this.streams.map(() => ({ first: Infinity, last: -1 }));
    for (let n = 0; n < count && !this.done; ++n) {
      this.tick += 1;
      const bar = formingBar(this.bars, this.bar, this.tick, this.ticks);
      this.streams.forEach((s, k) => {
        if (!s.stream) return;
        const fed = typeof s.series === 'string' ? { ...bar, close: this.#series(s.series, bar) } : bar;
        const c = this.tick === 1 ? s.stream.push(fed) : s.stream.update(fed);
        if (c.first > c.last) return;
        ranges[k].first = Math.min(ranges[k].first, c.first);
        ranges[k].last = Math.max(ranges[k].last, c.last);
      });
      if (this.tick === this.ticks) {
        this.bar += 1;
        this.tick = 0;
      }
    }
    const shown = this.tick === 0 ? this.bar : this.bar + 1;
    const changes = this.streams.map((s, k) => {
      if (!s.stream) return { error: s.error };
      const { first, last } = ranges[k];
      if (first > last) return { first: 0, last: -1 };
      return { first, last, values: s.stream.values(first, last), written: s.stream.written(first, last) };
    });
    const i = Math.min(shown, this.bars.count) - 1;
    const forming = i >= 0 && this.tick > 0 ? formingBar(this.bars, i, this.tick, this.ticks) : null;
    return { count: Math.min(shown, this.bars.count), forming, changes, done: this.done };
  }

  // The series of EMA and DMA: the named column's value at the forming
  // bar, the close as it forms.
  #series(column, bar) {
    if (column.toLowerCase() === 'close') return bar.close;
    const values = this.bars[column] ?? this.bars[column.toLowerCase()];
    return values ? values[this.bar] : bar.close;
  }

  // Every job's values so far, as bits, for the tests.
  bits() {
    return this.streams.map((s) =>
      s.stream ? { bits: Array.from(new Uint32Array(s.stream.values().buffer)), returned: s.stream.returned } : null,
    );
  }

  release() {
    for (const s of this.streams) s.stream?.release();
  }
}
