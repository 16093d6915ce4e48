// The address of a view: what encodeView writes, decodeView reads back.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { DEFAULT_VIEW, decodeView, encodeView } from '../../web/src/view.js';

test('an address holds the indicators, their parameters and the visible bars', () => {
  const views = [
    { indicators: [{ name: 'EMA', params: ['volume', 26] }, { name: 'VOLXG', params: [20, -3, 1.5] }],
      range: { from: 100, to: 350 } },
    { indicators: [{ name: 'DDEXG', params: [1, 0], options: { ext: [2.5, -1], dataKind: 2 } }], range: null },
    { indicators: [], range: null },
  ];
  for (const view of views) {
    const decoded = decodeView(encodeView(view));
    assert.deepEqual({ indicators: decoded.indicators, range: decoded.range }, view, encodeView(view));
  }
  assert.equal(decodeView(''), null);
  assert.deepEqual(decodeView('?i=mtm,10').indicators, [{ name: 'MTM', params: [10] }]);
  assert.deepEqual(decodeView('?view=5,9').indicators, DEFAULT_VIEW.indicators);
});
