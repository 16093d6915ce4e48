// Bar i's date and time as the file wrote them ('' without a date column),
// from the reader's dates run together (`dateText`, UTF-8) and where each
// ends (`dateEnds`).
const decoder = new TextDecoder();
export function dateText(bars, i) {
  const begin = i === 0 ? 0 : bars.dateEnds[i - 1];
  return decoder.decode(bars.dateText.subarray(begin, bars.dateEnds[i]));
}
