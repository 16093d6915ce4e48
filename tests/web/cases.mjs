// Requests over the sample bars that the web tests run both through the
// JavaScript module and through the native qxcalc: each of the eleven
// indicators, with the variants whose code paths differ (a negative shift,
// the bit-exact copy, the selector that writes the last volume).
export const SAMPLE_CASES = [
  { args: ['MTM', '10'], name: 'MTM', params: [10] },
  { args: ['VROC', '12'], name: 'VROC', params: [12] },
  { args: ['VR', '26'], name: 'VR', params: [26] },
  { args: ['VR', '250'], name: 'VR', params: [250] },
  { args: ['VRXG', '26', '13'], name: 'VRXG', params: [26, 13] },
  { args: ['VOLXG', '5', '0', '2.0'], name: 'VOLXG', params: [5, 0, 2.0] },
  { args: ['VOLXG', '20', '-3', '1.5'], name: 'VOLXG', params: [20, -3, 1.5] },
  { args: ['CYOVAR', '5', '10', '20', '60'], name: 'CYOVAR', params: [5, 10, 20, 60] },
  { args: ['KSTVAR', '0', '10', '20', '60'], name: 'KSTVAR', params: [0, 10, 20, 60] },
  { args: ['DMKI', '14'], name: 'DMKI', params: [14] },
  { args: ['EMA', '--series', 'close', '12'], name: 'EMA', params: ['close', 12] },
  { args: ['EMA', '--series', 'volume', '26'], name: 'EMA', params: ['volume', 26] },
  { args: ['DMA', '--series', 'close', '0.3'], name: 'DMA', params: ['close', 0.3] },
  { args: ['DMA', '--series', 'high', '1.5'], name: 'DMA', params: ['high', 1.5] },
  {
    args: ['DDEXG', '1', '0', '--ext', '2.5,0', '--data-kind', '2'],
    name: 'DDEXG', params: [1, 0], options: { ext: [2.5, 0], dataKind: 2 },
  },
  { args: ['DDEXG', '3', '0'], name: 'DDEXG', params: [3, 0] },
];

// Requests that a routine refuses, one per kind of test.
export const REFUSED_CASES = [
  { args: ['MTM', '0'], name: 'MTM', params: [0] },
  { args: ['VROC', '-2.7'], name: 'VROC', params: [-2.7] },
  { args: ['VRXG', '10', '11'], name: 'VRXG', params: [10, 11] },
  { args: ['VOLXG', '5', '5', '2'], name: 'VOLXG', params: [5, 5, 2] },
  { args: ['CYOVAR', '5', '10', '10', '60'], name: 'CYOVAR', params: [5, 10, 10, 60] },
  { args: ['KSTVAR', '-1', '10', '20', '60'], name: 'KSTVAR', params: [-1, 10, 20, 60] },
  { args: ['DMA', '--series', 'close', '0'], name: 'DMA', params: ['close', 0] },
  { args: ['EMA', '--series', 'close', 'nan'], name: 'EMA', params: ['close', NaN] },
  { args: ['DMKI', '-0.5'], name: 'DMKI', params: [-0.5] },
];

// What the qxcalc command line calls a job: its words.
export const label = (c) => c.args.join(' ');
