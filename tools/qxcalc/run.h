// Runs one export over the bars the way a host does: fills a CalcRequest,
// calls the indicator routine and its look-back query, and finds out which
// positions of the result the routine wrote.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/qxcalc/bars_csv.h"
#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/module.h"

namespace qxcalc {

// What qxcalc puts into result before a call, to tell written positions
// from the others. Both are NaNs; the first is the quiet NaN that reading
// "nan" gives, so that a routine copying such an input exercises the check.
inline constexpr uint32_t kFirstSentinel = 0x7FC00000u;
inline constexpr uint32_t kSecondSentinel = 0x7FA5A5A5u;

struct Outcome {
  int32_t returned = 0;
  int32_t lookback = 0;
  std::vector<float> values;  // result after the call
  std::vector<bool> written;  // whether the routine wrote each position
};

// `series` is param1's series when the job has one, else nullptr.
Outcome run(const Routine& routine, const Job& job, const Bars& bars,
            const std::vector<float>* series);

}  // namespace qxcalc
