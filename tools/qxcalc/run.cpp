#include "tools/qxcalc/run.h"

namespace qxcalc {

JobOutcome run(const qxhost::Routine& routine, const Job& job, const Bars& bars,
               const std::vector<float>* series) {
  const size_t count = bars.records.size();
  JobOutcome outcome;
  qxhost::RunRequest& request = outcome.request;
  request.bars = bars.records.data();
  request.count = static_cast<int32_t>(count);
  request.ext_value1 = job.ext_value1;
  request.ext_value2 = job.ext_value2;
  request.data_kind = job.data_kind;
  size_t slot = 0;
  if (series) request.params[slot++] = qxhost::Slot::of_series(series->data());
  for (float number : job.numbers)
    request.params[slot++] = qxhost::Slot::of(number);

  outcome.values.assign(count, 0.0f);
  outcome.written.assign(count, 0);
  // DDEXG adds to what result holds: it starts from zeros.
  const qxhost::Start start = job.indicator->reads_result
                                  ? qxhost::Start::kAsGiven
                                  : qxhost::Start::kSentinel;
  outcome.call =
      qxhost::run(routine, *job.indicator, request, outcome.values.data(),
                  start, outcome.written.data());
  return outcome;
}

std::vector<JobOutcome> run_jobs(const std::vector<qxhost::Routine>& routines,
                                 const std::vector<Job>& jobs, const Bars& bars,
                                 std::string& refusal) {
  std::vector<JobOutcome> outcomes;
  size_t series = 0;
  for (size_t k = 0; k < jobs.size(); ++k) {
    const Job& job = jobs[k];
    const std::vector<float>* column =
        job.series_column.empty() ? nullptr : &bars.series[series++];
    outcomes.push_back(run(routines[k], job, bars, column));
    const JobOutcome& outcome = outcomes.back();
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
