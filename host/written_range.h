// Which positions of result an accepted request may write, by each
// indicator's rule: from a first position to the last bar (VOLXG with a
// negative shift stops short of it), the last bar alone (DDEXG with C of 3
// or more), or none. MTM and VROC skip the positions of that range whose
// earlier close, or own volume, is not above 0.
#pragma once

#include <cstdint>

#include "host/indicators.h"
#include "host/run.h"

namespace qxhost {

struct WrittenRange {
  enum class Kind { kNone, kFrom, kLastOnly };
  Kind kind = Kind::kNone;
  int64_t first = 0;  // kFrom: the first position
  int64_t tail = 0;   // kFrom: the last `tail` positions stay unwritten

  // The positions [begin, end) over `count` bars; begin == end for none.
  struct Span {
    int64_t begin, end;
  };
  Span over(int64_t count) const;
};

WrittenRange written_range(const Indicator& indicator,
                           const RunRequest& request);

// The same rule in words, for help texts: "from position N on".
const char* written_rule(const Indicator& indicator);

}  // namespace qxhost
