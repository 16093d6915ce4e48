// The page's live mode: the loaded bars replayed from the first, a few
// ticks inside each bar, at a chosen speed. The worker feeds each tick to
// one live stream per indicator and says which positions changed; only
// those are written into the page's results and worked again for the
// chart: the forming candle and each line's newest points, or further back
// where a change reaches there (an EMA whose period is longer than the bars
// so far, a negative shift, DDEXG's last value).
import { refreshCandles } from './chart_model.js';

const SPEEDS = [
  ['10 bars/s', 10],
  ['50 bars/s', 50],
  ['250 bars/s', 250],
  ['as fast as it goes', Infinity],
];
const FRAME_MS = 50;
const FIELDS = ['open', 'high', 'low', 'close', 'volume'];

// `page`: { ask, chart, bars, results, view, title, chartModel, setStatus,
// showValues, refresh }. Returns { stop, work }: stop() ends a replay and
// gives the page back its bars; work() says how many positions the replay
// wrote and how many it would have written redrawing everything each frame.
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

  let live = null; // the replay running: { bars, full, model, timer }
  const work = { written: 0, everything: 0 };

  // Ends a running replay; the page's bars are the loaded ones again.
  const stop = () => {
    if (!live) return false;
    clearTimeout(live.timer);
    page.bars = live.full;
    live = null;
    button.textContent = 'Live';
    page.ask({ type: 'live-stop' });
    return true;
  };
  button.addEventListener('click', () => {
    if (stop()) page.refresh();
    else start(Number(speed.value), Number(ticks.value));
  });

  async function start(barsPerSecond, ticksPerBar) {
    const full = page.bars;
    if (!full || full.count === 0) return;
    const jobs = page.view.indicators.map((e) => ({ name: e.name, params: e.params, options: e.options }));
    const { errors } = await page.ask({ type: 'live-start', jobs, ticks: ticksPerBar });
    if (page.bars !== full) return;
    // The bars as they arrive: copies whose forming bar each tick
    // overwrites; the chart and the table read only the first `count`.
    const copy = (a) => (a ? Float32Array.from(a) : null);
    const bars = { ...full, count: 0 };
    for (const f of FIELDS) bars[f] = copy(full[f]);
    page.results = errors.map((error) => (error ? { error } : {
      values: new Float32Array(full.count).fill(NaN), written: new Uint8Array(full.count),
    }));
    page.bars = bars;
    const model = page.chartModel(bars, page.view, page.results, page.title());
    page.chart.startFrom(model, page.chart.range ? page.chart.range.to - page.chart.range.from : 255);
    live = { bars, full, model, timer: 0 };
    work.written = 0;
    work.everything = 0;
    button.textContent = 'Stop';
    const perFrame = Number.isFinite(barsPerSecond)
      ? Math.max(1, Math.round((barsPerSecond * ticksPerBar * FRAME_MS) / 1000))
      : Math.max(1, full.count * ticksPerBar);
    const run = async () => {
      const mine = live;
      const reply = await page.ask({ type: 'live-step', ticks: perFrame });
      if (live !== mine) return;
      apply(mine, reply);
      if (reply.done) {
        live = null;
        page.bars = full;
        button.textContent = 'Live';
        page.setStatus(`live replay: ${reply.count.toLocaleString('en')} bars, ${ticksPerBar} ticks each: done`);
        return;
      }
      page.setStatus(`live replay: bar ${reply.count.toLocaleString('en')} of ${full.count.toLocaleString('en')}`);
      mine.timer = setTimeout(run, FRAME_MS);
    };
    run();
  }

  // The ticks' changes into the page's bars and results, and onto the
  // chart from the first position that changed.
  function apply({ bars, full, model }, reply) {
    const candlesFrom = Math.max(0, bars.count - 1);
    for (let i = candlesFrom; i < reply.count; ++i) for (const f of FIELDS) if (bars[f]) bars[f][i] = full[f][i];
    if (reply.forming) for (const [f, x] of Object.entries(reply.forming)) if (bars[f]) bars[f][reply.count - 1] = x;
    bars.count = reply.count;
    let from = candlesFrom;
    reply.changes.forEach((c, k) => {
      const result = page.results[k];
      if (c.error || result.error || c.first > c.last) return;
      result.values.set(c.values, c.first);
      result.written.set(c.written, c.first);
      from = Math.min(from, c.first);
    });
    refreshCandles(model.price.candles, bars, candlesFrom);
    page.chart.extend(from, bars.count);
    page.showValues(bars.count - 1);
    work.written += bars.count - from;
    work.everything += bars.count;
  }

  return { stop, work: () => ({ ...work }) };
}
