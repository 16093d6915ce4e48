/*
 * Turns a job's parameters and the bars into a request, calls the routine on a prepared result,
 * and works out which positions were written. run_jobs repeats this job by job and stops at the
 * first refusal.
 */
#include "tools/qxcalc/run.h"

#include "interface/bit_cast.h"

namespace qxcalc {

JobOutcome run(const qxhost::Routine& routine, const Job& job, const Bars& bars,
               const std::vector<float>* series) {
  const size_t count = bars.records.size();
  JobOutcome outcome;
  qxhost::RunRequest& request = outcome.request;
  // The request points into the bars and the series without owning them, so both must outlive its
  // use.
  request.bars = bars.records.data();
  request.count = static_cast<int32_t>(count);
  request.ext_value1 = job.ext_value1;
  request.ext_value2 = job.ext_value2;
  request.data_kind = job.data_kind;
  size_t slot = 0;
  // A series takes slot 0 and moves the numbers up: with numbers 5 and 2 they land in slots 1 and
  // 2, without a series in 0 and 1.
  if (series) request.params[slot++] = qxhost::Slot::of_series(series->data());
  for (float number : job.numbers)
    request.params[slot++] = qxhost::Slot::of(number);

  // The result starts as the host starts it, in one pass: DDEXG adds to
  // what result holds and so starts from zeros.
  outcome.values.assign(count,
                        job.indicator->reads_result
                            ? 0.0f
                            : qx::bit_cast<float>(qxhost::kFirstSentinel));
  outcome.call =
      qxhost::run(routine, *job.indicator, request, outcome.values.data(),
                  qxhost::Start::kAsGiven, nullptr);
  outcome.written =
      qxhost::WrittenPositions(*job.indicator, request, outcome.call.written);
  return outcome;
}

std::vector<JobOutcome> run_jobs(const std::vector<qxhost::Routine>& routines,
                                 const std::vector<Job>& jobs, const Bars& bars,
                                 std::string& refusal) {
  std::vector<JobOutcome> outcomes;
  size_t series = 0;
  for (size_t k = 0; k < jobs.size(); ++k) {
    const Job& job = jobs[k];
    // bars.series has entries only for jobs that name a column: if jobs 0 and 2 do, they take
    // series 0 and 1.
    const std::vector<float>* column =
        job.series_column.empty() ? nullptr : &bars.series[series++];
    outcomes.push_back(run(routines[k], job, bars, column));
    const JobOutcome& outcome = outcomes.back();
    // The refused outcome is already in the list, as its last entry.
    if (outcome.call.refused()) {
      refusal = job.label + ": refused: " +
                qxhost::refusal_reason(*job.indicator, outcome.call.verdict,
                                       outcome.request);
      break;
    }
  }
  return outcomes;
}

}  // namespace qxcalc
