// The marks of the time axis: where the bars cross a boundary of a spacing
// (every 5 minutes, every day, every month, every year ...), the finest
// spacing whose marks do not crowd, each labelled by the largest unit that
// changed there ("2025" at a new year, "Mar" at a new month, "14" at a new
// day, "09:30" within a day). Times are seconds since 1970 on the file's own
// clock; the bars sit at equal distances whatever the time between them.
const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// The spacings, finest first: a unit and a step of it.
const LEVELS = [
  ...[1, 5, 15, 30].map((step) => ({ unit: 'second', step })),
  ...[1, 5, 15, 30].map((step) => ({ unit: 'minute', step })),
  ...[1, 2, 3, 6, 12].map((step) => ({ unit: 'hour', step })),
  { unit: 'day', step: 1 },
  ...[1, 3, 6].map((step) => ({ unit: 'month', step })),
  ...[1, 2, 5, 10, 20, 50, 100, 200, 500, 1000].map((step) => ({ unit: 'year', step })),
];
const UNIT_RANK = { second: 0, minute: 1, hour: 2, day: 3, month: 4, year: 5 };

// Year, month (1-12) and day of a count of days since 1970-01-01.
export function civil(days) {
  const z = days + 719468;
  const era = Math.floor(z / 146097);
  const doe = z - era * 146097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  return { year: yoe + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

function bucket(t, level) {
  switch (level.unit) {
    case 'second': return Math.floor(t / level.step);
    case 'minute': return Math.floor(t / (MINUTE * level.step));
    case 'hour': return Math.floor(t / (HOUR * level.step));
    case 'day': return Math.floor(t / DAY);
    case 'month': {
      const { year, month } = civil(Math.floor(t / DAY));
      return Math.floor((year * 12 + month - 1) / level.step);
    }
    default: return Math.floor(civil(Math.floor(t / DAY)).year / level.step);
  }
}

const two = (n) => String(n).padStart(2, '0');

// The largest unit in which t differs from `before` (NaN: none before, the
// first bar, which is labelled in the spacing's own unit).
function changedUnit(t, before, level) {
  if (Number.isNaN(before)) return level.unit;
  const a = civil(Math.floor(t / DAY));
  const b = civil(Math.floor(before / DAY));
  if (a.year !== b.year) return 'year';
  if (a.month !== b.month) return 'month';
  if (Math.floor(t / DAY) !== Math.floor(before / DAY)) return 'day';
  if (Math.floor(t / HOUR) !== Math.floor(before / HOUR)) return 'hour';
  if (Math.floor(t / MINUTE) !== Math.floor(before / MINUTE)) return 'minute';
  return 'second';
}

function label(t, unit, level) {
  const rank = Math.max(UNIT_RANK[unit], UNIT_RANK[level.unit]);
  const { year, month, day } = civil(Math.floor(t / DAY));
  const seconds = ((t % DAY) + DAY) % DAY;
  if (rank >= UNIT_RANK.year) return { text: String(year), major: true };
  if (rank === UNIT_RANK.month) return { text: MONTHS[month - 1], major: true };
  if (rank === UNIT_RANK.day) return { text: String(day), major: false };
  const clock = `${two(Math.floor(seconds / HOUR))}:${two(Math.floor(seconds / MINUTE) % 60)}`;
  return { text: level.unit === 'second' ? `${clock}:${two(Math.floor(seconds) % 60)}` : clock, major: false };
}

// The marks for bars `first` .. `last` (whole numbers) drawn `barWidth`
// pixels apart, no two closer than `spacing` pixels: [{ index, text, major }].
// Where a bar spans less than a pixel, only the first bar of each pixel is
// looked at, which keeps the work to the width of the axis.
export function timeMarks(times, first, last, barWidth, spacing = 64) {
  first = Math.max(0, first);
  last = Math.min(times.length - 1, last);
  if (last < first) return [];
  const stride = barWidth >= 1 ? 1 : Math.ceil(1 / barWidth);
  const samples = [];
  for (let i = Math.floor(first / stride) * stride; i <= last; i += stride) if (i >= first) samples.push(i);
  const before = (i) => (i - stride >= 0 ? times[i - stride] : NaN);
  const gapInBars = Math.ceil(spacing / barWidth);
  for (const level of LEVELS) {
    const marks = [];
    for (const i of samples) {
      const t = times[i];
      if (!Number.isFinite(t)) return [];
      const b = before(i);
      if (Number.isNaN(b) || bucket(t, level) !== bucket(b, level)) marks.push(i);
    }
    // Crowded when the usual gap between marks is under the spacing.
    const gaps = marks.slice(1).map((m, k) => m - marks[k]).sort((a, b) => a - b);
    if (gaps.length > 0 && gaps[Math.floor(gaps.length / 2)] < gapInBars) continue;
    const out = [];
    for (const i of marks) {
      const mark = { index: i, ...label(times[i], changedUnit(times[i], before(i), level), level) };
      const previous = out.at(-1);
      if (previous && (i - previous.index) * barWidth < spacing * 0.8) {
        if (mark.major && !previous.major) out[out.length - 1] = mark;
        continue;
      }
      out.push(mark);
    }
    return withContext(out, times, barWidth, spacing);
  }
  return [];
}

// Where no mark names the year, the first one says it, with the month and
// day where it is finer ("Feb 2025", "3 Mar 2025", "3 Mar 2025 09:30"); the
// marks that its longer text would overlap go.
function withContext(marks, times, barWidth, spacing) {
  if (marks.length === 0 || marks.some((m) => /^\d{3,}$/.test(m.text))) return marks;
  const first = marks[0];
  const { year, month, day } = civil(Math.floor(times[first.index] / DAY));
  let text = `${MONTHS[month - 1]} ${year}`;
  if (!MONTHS.includes(first.text)) text = `${day} ${text}${first.text.includes(':') ? ` ${first.text}` : ''}`;
  const width = text.length * 7 + 12;
  const out = [{ ...first, text, major: true }];
  for (const m of marks.slice(1)) if ((m.index - first.index) * barWidth >= Math.max(spacing * 0.8, width)) out.push(m);
  return out;
}

// A bar's time as the values table shows it: 2025-12-31, 2025-12-31 09:30,
// or 09:30:15 where seconds are written.
export function timeText(t, withTime) {
  if (!Number.isFinite(t)) return '';
  const { year, month, day } = civil(Math.floor(t / DAY));
  const date = `${String(year).padStart(4, '0')}-${two(month)}-${two(day)}`;
  if (!withTime) return date;
  const seconds = ((t % DAY) + DAY) % DAY;
  const clock = `${two(Math.floor(seconds / HOUR))}:${two(Math.floor(seconds / MINUTE) % 60)}`;
  const s = seconds % 60;
  return `${date} ${clock}${s !== 0 ? `:${two(Math.floor(s))}${s % 1 ? String(s % 1).slice(1, 5) : ''}` : ''}`;
}
