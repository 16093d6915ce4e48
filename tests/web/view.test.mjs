// The address of a view: what encodeView writes, decodeView reads back, and
// what of an address decodeView could not use.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { loadQx } from '../../web/src/qxfunc.js';
import { levelsOf } from '../../web/src/drawing.js';
import { ADDRESS_LIMITS, DEFAULT_VIEW, decodeView, encodeView, placement } from '../../web/src/view.js';

let indicators;
before(async () => {
  indicators = (await loadQx()).indicators;
});

test('an address holds the indicators, their parameters and the visible bars', () => {
  const views = [
    { indicators: [{ name: 'EMA', params: ['volume', 26] }, { name: 'VOLXG', params: [20, -3, 1.5] }],
      range: { from: 100, to: 350 } },
    { indicators: [{ name: 'DDEXG', params: [1, 0], options: { ext: [2.5, -1], dataKind: 2 } }], range: null },
    { indicators: [{ name: 'EMA', params: ['close', NaN] }, { name: 'MTM', params: [-Infinity] }], range: null },
    { indicators: [], range: null },
  ];
  for (const view of views) {
    const { view: decoded, problems } = decodeView(encodeView(view), indicators);
    assert.deepEqual({ indicators: decoded.indicators, range: decoded.range }, view, encodeView(view));
    assert.deepEqual(problems, []);
  }
  assert.deepEqual(decodeView('', indicators), { view: null, problems: [] });
  assert.deepEqual(decodeView('?i=mtm,10', indicators).view.indicators, [{ name: 'MTM', params: [10] }]);
  assert.deepEqual(decodeView('?i=ema,Close,12', indicators).view.indicators, [{ name: 'EMA', params: ['close', 12] }]);
  assert.deepEqual(decodeView('?view=5,9', indicators).view.indicators, DEFAULT_VIEW.indicators);
});

test('what an address cannot give is left out and named', () => {
  const cases = [
    ['?i=MTM,10&i=RSI,14', [{ name: 'MTM', params: [10] }], /^i=RSI,14: no indicator RSI; the names are CYOVAR /],
    ['?i=EMA,dates,12', [], /^i=EMA,dates,12: the series of EMA is one of close, open, high, low, volume, not 'dates'/],
    ['?i=EMA,constructor,12', [], /not 'constructor'/],
    ['?i=MTM,1e', [], /^i=MTM,1e: parameter 1 of MTM is not a number: '1e'/],
    ['?i=MTM,0x10', [], /not a number: '0x10'/],
    ['?i=MTM,10,20', [{ name: 'MTM', params: [10] }], /^i=MTM,10,20: MTM takes 1 parameters; the other 1 left out$/],
    [`?i=MTM,${'1'.repeat(ADDRESS_LIMITS.wordLength + 1)}`, [], /longer than 24 characters/],
    ['?i=MTM,10&x=1', [{ name: 'MTM', params: [10] }], /^'x': not part of this page's address/],
  ];
  for (const [search, kept, problem] of cases) {
    const { view, problems } = decodeView(search, indicators);
    assert.deepEqual(view.indicators, kept, search);
    assert.equal(problems.length, 1, `${search}: ${problems.join(' | ')}`);
    assert.match(problems[0], problem, search);
  }
  for (const search of ['?view=10,5', '?view=1e308,-1e308', '?view=1,2,3', '?view=a,b', '?view=-2e9,5']) {
    const { view, problems } = decodeView(search, indicators);
    assert.equal(view.range, null, search);
    assert.match(problems[0], /showing the latest bars$/, search);
  }
  const many = Array.from({ length: 5000 }, (_, k) => `i=MTM,${k}`).join('&');
  const { view, problems } = decodeView(`?${many}`, indicators);
  assert.equal(view.indicators.length, ADDRESS_LIMITS.indicators);
  assert.deepEqual(problems, [`5000 indicators in the address; the page shows at most ${ADDRESS_LIMITS.indicators}: ` +
    `the last ${5000 - ADDRESS_LIMITS.indicators} left out`]);
});

test("each indicator is drawn where its descriptor says, with the descriptor's level", () => {
  const where = { panel: 'pane', signal: 'markers', with_series: 'price' };
  for (const d of indicators) {
    assert.equal(placement(DEFAULT_VIEW.defaults[d.name], d), where[d.place], d.name);
    assert.deepEqual(levelsOf(d), d.level === undefined ? [] : [d.level], d.name);
  }
});
