// qxcalc: runs the module's exports over a CSV file of bars, as a host
// program does, and writes their output as CSV and, if asked, as a chart.
#include <cstdio>

#include "host/module.h"
#include "tools/qxcalc/tool.h"

int main(int argc, char** argv) {
  qxcalc::keep_freed_blocks();
  qxhost::use_binary_stdio();
  return qxcalc::run_qxcalc(argc, argv, {stdin, stdout, stderr});
}
