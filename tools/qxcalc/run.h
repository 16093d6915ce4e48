// Runs one job of the command line through the host layer: its parameters
// into the request's slots, the result and the positions written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/run.h"
#include "tools/qxcalc/command_line.h"
#include "tools/qxcalc/reading.h"

namespace qxcalc {

struct JobOutcome {
  qxhost::Outcome call;
  qxhost::RunRequest request;        // as laid out, for the refusal's words
  std::vector<float> values;         // result after the call
  qxhost::WrittenPositions written;  // over the bars the job ran over
};

// `series` is param1's series when the job has one, else nullptr.
JobOutcome run(const qxhost::Routine& routine, const Job& job, const Bars& bars,
               const std::vector<float>* series);

// Runs every job over the bars in order, each with its series column, until
// a request is refused: then `refusal` says which and why ("MTM 0: refused:
// the period N must be at least 1; got 0") and the outcomes stop there.
std::vector<JobOutcome> run_jobs(const std::vector<qxhost::Routine>& routines,
                                 const std::vector<Job>& jobs, const Bars& bars,
                                 std::string& refusal);

}  // namespace qxcalc
