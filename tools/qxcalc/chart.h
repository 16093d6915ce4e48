// Draws the close and each export's output as a self-contained SVG chart.
#pragma once

#include <string>
#include <vector>

#include "tools/qxcalc/bars_csv.h"
#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/run.h"

namespace qxcalc {

// The close in the top panel, and one panel per export below it, each on
// its own scale, over a shared axis of bars labelled with their dates. A
// position that was not written, or that holds no finite number, leaves a
// gap in its line. With more bars than pixels, each pixel column draws the
// lowest and highest value of its bars.
std::string make_chart(const Options& options, const Bars& bars,
                       const std::vector<Outcome>& outcomes);

}  // namespace qxcalc
