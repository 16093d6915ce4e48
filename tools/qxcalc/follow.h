// --follow: the bars of a file that is still being written, a row at a
// time, each export as a live stream; each row's values are printed as the
// row arrives.
#pragma once

#include <vector>

#include "host/module.h"
#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/reading.h"
#include "tools/qxcalc/tool.h"

namespace qxcalc {

// Follows options.input until its writer closes it (a pipe, a FIFO or
// standard input) or until SIGINT or SIGTERM (any file); returns the exit
// status. A row whose date equals the last row's, or a last line rewritten
// in place, updates the forming bar and is printed again. A bad row raises
// InputError.
int follow(const Options& options, const ColumnsWanted& wanted,
           const Streams& streams);

}  // namespace qxcalc
