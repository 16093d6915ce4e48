// The page's live mode: the loaded bars replayed from the first, a few
// ticks inside each bar, at a chosen speed. The worker feeds each tick to
// one live stream per indicator and says which positions changed; only
// those are redrawn: the forming candle and each line's newest points, or
// a line afresh where a change reaches further back (an EMA whose period
// is longer than the bars so far, a negative shift, DDEXG's last value).
const SPEEDS = [
  ['10 bars/s', 10],
  ['50 bars/s', 50],
  ['250 bars/s', 250],
  ['as fast as it goes', Infinity],
];
const FRAME_MS = 50;

export function setUpLive(page) {
  const header = document.querySelector('header');
  const button = document.createElement('button');
  button.id = 'live';
  button.type = 'button';
  button.textContent = 'Live';
  button.title = 'replay the bars as live ticks, from the first';
  const speed = document.createElement('select');
  speed.id = 'live-speed';
  speed.setAttribute('aria-label', 'replay speed');
  for (const [text, value] of SPEEDS) speed.add(new Option(text, String(value)));
  const ticks = document.createElement('select');
  ticks.id = 'live-ticks';
  ticks.setAttribute('aria-label', 'ticks inside each bar');
  for (const n of [1, 4, 10]) ticks.add(new Option(`${n} tick${n > 1 ? 's' : ''} a bar`, String(n)));
  ticks.value = '4';
  header.insertBefore(button, document.getElementById('link'));
  header.insertBefore(speed, button.nextSibling);
  header.insertBefore(ticks, speed.nextSibling);

  let live = null; // { bars, timer, done }
  const stop = () => {
    if (!live) return;
    clearTimeout(live.timer);
    live = null;
    button.textContent = 'Live';
  };
  button.addEventListener('click', () => {
    if (live) {
      stop();
      page.ask({ type: 'live-stop' });
      page.refresh();
      return;
    }
    start(Number(speed.value), Number(ticks.value));
  });

  async function start(barsPerSecond, ticksPerBar) {
    const full = page.bars;
    if (!full || full.count === 0) return;
    const jobs = page.view.indicators.map((e) => ({ name: e.name, params: e.params, options: e.options }));
    await page.ask({ type: 'live-start', jobs, ticks: ticksPerBar });
    // The bars as they arrive: copies, whose forming bar is overwritten by
    // each tick; the chart reads only the first `count`.
    const copy = (a) => (a ? Float32Array.from(a) : null);
    const bars = {
      ...full, count: 0, open: copy(full.open), high: copy(full.high), low: copy(full.low),
      close: copy(full.close), volume: copy(full.volume), neededKey: full.neededKey,
    };
    page.results = jobs.map(() => ({
      values: new Float32Array(full.count).fill(NaN), written: new Uint8Array(full.count),
    }));
    page.bars = bars;
    live = { bars, full, timer: 0, done: false, drawnCount: -1 };
    button.textContent = 'Stop';
    const perFrame = Number.isFinite(barsPerSecond)
      ? Math.max(1, Math.round((barsPerSecond * ticksPerBar * FRAME_MS) / 1000))
      : Math.max(1, full.count * ticksPerBar);
    const run = async () => {
      const mine = live;
      if (!mine || page.bars !== mine.bars) return stop();
      const reply = await page.ask({ type: 'live-step', ticks: perFrame });
      if (live !== mine || page.bars !== mine.bars) return undefined;
      apply(mine, reply);
      if (reply.done) {
        mine.done = true;
        page.setStatus(`live replay: ${reply.count.toLocaleString('en')} bars, ${ticksPerBar} ticks each: done`);
        button.textContent = 'Live';
        live = null;
        return undefined;
      }
      page.setStatus(`live replay: bar ${reply.count.toLocaleString('en')} of ${full.count.toLocaleString('en')}`);
      mine.timer = setTimeout(run, FRAME_MS);
      return undefined;
    };
    run();
  }

  // The tick's changes into the page's bars and results, then onto the
  // chart: only what changed.
  function apply(state, reply) {
    const { bars, full } = state;
    const before = bars.count;
    for (let i = Math.max(0, before - 1); i < reply.count; ++i)
      for (const f of ['open', 'high', 'low', 'close', 'volume']) if (bars[f]) bars[f][i] = full[f][i];
    if (reply.forming) Object.assign(fieldsAt(bars, reply.count - 1), reply.forming);
    bars.count = reply.count;
    const reachesBack = [];
    reply.changes.forEach((c, k) => {
      const result = page.results[k];
      if (c.error) {
        page.results[k] = { error: c.error };
        return;
      }
      if (c.first > c.last) return;
      result.values.set(c.values, c.first);
      result.written.set(c.written, c.first);
      if (c.first < before - 1) reachesBack[k] = true;
    });
    const drawn = page.drawn();
    if (!drawn || drawn.bars !== bars || state.drawnCount < 0) {
      page.drawChart();
      state.drawnCount = bars.count;
      return;
    }
    for (let i = Math.max(0, before - 1); i < bars.count; ++i) drawn.candles.update(page.candleAt(i));
    drawn.lines.forEach((line, k) => {
      if (!line) return;
      if (reachesBack[k]) line.setData(page.lineData(page.results[k]));
      else for (let i = Math.max(0, before - 1); i < bars.count; ++i) line.update(page.pointAt(page.results[k], i));
    });
    drawn.markers.setMarkers(page.signalMarkers());
    page.showValues(bars.count - 1);
    state.drawnCount = bars.count;
  }
}

// The four fields of bar i, written through to the columns.
function fieldsAt(bars, i) {
  return {
    set high(x) { bars.high[i] = x; },
    set low(x) { bars.low[i] = x; },
    set close(x) { bars.close[i] = x; },
    set volume(x) { bars.volume[i] = x; },
  };
}
