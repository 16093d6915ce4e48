/*
 * Picks by the indicator's name which result positions a request may write. written_range() needs
 * only the parameters, and over() later fits its answer to a bar count. written_rule() branches on
 * the same names, so a change to one must be matched in the other.
 */
#include "host/written_range.h"

#include <algorithm>
#include <string_view>

#include "interface/rules.h"

namespace qxhost {

WrittenRange::Span WrittenRange::over(int64_t count) const {
  switch (kind) {
    case Kind::kFrom: {
      // Clamping keeps the span valid on short data: first 8 over 5 bars gives [5, 5), which is
      // empty. First 8 with tail 3 over 10 bars gives [8, 8), not an end before its beginning.
      const int64_t begin = std::min(first, count);
      return {begin, std::max(begin, count - tail)};
    }
    case Kind::kLastOnly:
      // With no bars this is [0, 0).
      return {std::max<int64_t>(count - 1, 0), count};
    case Kind::kNone:
      break;
  }
  return {0, 0};
}

namespace {

// Slots count from 0, so P4 is slot 3.
int64_t whole_of(const RunRequest& request, size_t slot) {
  return qx::whole(request.params[slot].first());
}

WrittenRange from(int64_t first, int64_t tail = 0) {
  return {WrittenRange::Kind::kFrom, std::max<int64_t>(first, 0), tail};
}

}  // namespace

WrittenRange written_range(const Indicator& indicator,
                           const RunRequest& request) {
  const std::string_view name = indicator.name;
  if (name == "EMA" || name == "DMA") return from(0);
  if (name == "CYOVAR" || name == "KSTVAR") return from(whole_of(request, 3));
  if (name == "VOLXG") {
    // Position i reports bar i - S: a negative shift leaves the last -S
    // positions without a bar to report. N + S is summed without wrapping.
    const int64_t shift = whole_of(request, 1);
    // N = 5, S = -8 gives first -3, raised to 0, and tail 8: over 20 bars, [0, 12).
    return from(whole_of(request, 0) + shift, std::max<int64_t>(-shift, 0));
  }
  if (name == "DDEXG") {
    // Tested before C, since data kind 2 writes every position whatever C is.
    if (request.data_kind == 2) return from(0);
    if (whole_of(request, 0) > 2) return {WrittenRange::Kind::kLastOnly, 0, 0};
    return {};
  }
  return from(whole_of(request, 0));  // MTM, VROC, VR, VRXG, DMKI: N on
}

const char* written_rule(const Indicator& indicator) {
  const std::string_view name = indicator.name;
  if (name == "EMA" || name == "DMA") return "every position, from 0 on";
  if (name == "CYOVAR" || name == "KSTVAR") return "from position P4 on";
  if (name == "VOLXG")
    return "from position N + S on (0 at least); with a negative shift S "
           "the last -S positions stay unwritten";
  if (name == "DDEXG")
    return "every position when the data kind is 2; otherwise the last "
           "position alone when C is 3 or more, else none";
  if (name == "MTM")
    return "from position N on, where the close N bars earlier is above 0";
  if (name == "VROC")
    return "from position N on, where the bar's own volume is above 0";
  return "from position N on";
}

}  // namespace qxhost
