/*
 * Runs requests through exports or plain routines, each time in freshly laid out memory, and
 * carries the result over to the next call. The setters of Request edit the HostRequest it holds;
 * call and call_with save its result in initial_, run the layout and store what came back. The
 * untouched checks compare those two, so they speak of the latest call.
 */
#include "tests/harness/request.h"

namespace qxtest {
namespace {

// One path for a lambda, a function pointer and a std::function. The result is copied out before
// the layout, and with it the host memory, is destroyed.
template <class Call>
CallResult call_laid_out(const HostRequest& request, Call call) {
  const HostLayout layout(request);
  const int32_t returned = call(layout.record());
  EXPECT_TRUE(layout.inputs_unchanged())
      << "the call changed host memory other than result";
  return {returned, layout.result()};
}

}  // namespace

CallResult call_export(Export id, const HostRequest& request) {
  return call_laid_out(request,
                       [id](const CalcRequest* r) { return call(id, r); });
}

CallResult call_plain(PlainRoutine routine, const HostRequest& request) {
  return call_laid_out(request, routine);
}

CallResult call_plain(const std::function<int32_t(const CalcRequest*)>& routine,
                      const HostRequest& request) {
  return call_laid_out(request, routine);
}

Request& Request::closes(const std::vector<float>& values) {
  // Fewer values than bars leave the remaining bars as they were; more make at() throw.
  for (size_t i = 0; i < values.size(); ++i) host_.bars.at(i).close = values[i];
  return *this;
}
Request& Request::volumes(const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i)
    host_.bars.at(i).volume = values[i];
  return *this;
}
Request& Request::highs(const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i) host_.bars.at(i).high = values[i];
  return *this;
}
Request& Request::lows(const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i) host_.bars.at(i).low = values[i];
  return *this;
}
Request& Request::number(int slot, float value) {
  // Slots count from 1. Slot 0 wraps to the largest size_t, so at() throws instead of writing
  // elsewhere.
  host_.params.at(static_cast<std::size_t>(slot - 1)) =
      std::vector<float>{value};
  return *this;
}
Request& Request::series(const std::vector<float>& values, int32_t start) {
  host_.params[0] = values;
  host_.param1_start = start;
  return *this;
}
Request& Request::absent(int slot) {
  host_.params.at(static_cast<std::size_t>(slot - 1)).reset();
  return *this;
}
Request& Request::param1_start(int32_t start) {
  host_.param1_start = start;
  return *this;
}
Request& Request::data_kind(int32_t kind) {
  host_.data_kind = kind;
  return *this;
}
Request& Request::ext(float value1, float value2) {
  host_.ext.extValue1 = value1;
  host_.ext.extValue2 = value2;
  return *this;
}
Request& Request::no_ext() {
  host_.ext_present = false;
  return *this;
}
Request& Request::result_values(const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i) host_.result.at(i) = values[i];
  // Keeps the untouched checks valid before a call: these values become the reference.
  initial_ = host_.result;
  return *this;
}
Request& Request::bar_count(int32_t count) {
  host_.declared_count = count;
  return *this;
}

int32_t Request::call(Export id) {
  // Saved before the call, since the result is overwritten after it.
  initial_ = host_.result;
  CallResult outcome = call_export(id, host_);
  host_.result = std::move(outcome.result);
  return outcome.returned;
}

// Goes straight to the routine, without the stack and floating-point checks that the export path
// makes.
int32_t Request::call_with(
    const std::function<int32_t(const CalcRequest*)>& routine) {
  initial_ = host_.result;
  CallResult outcome = call_laid_out(host_, routine);
  host_.result = std::move(outcome.result);
  return outcome.returned;
}

// The pointers lead into this Request's own vectors, so the record must not outlive it or a setter
// that replaces them.
CalcRequest Request::record() const {
  RecordFields fields;
  fields.bar_count = host_.declared_count ? *host_.declared_count : size();
  fields.bars = host_.bars.empty() ? nullptr : host_.bars.data();
  fields.ext = host_.ext_present ? &host_.ext : nullptr;
  fields.param1_start = host_.param1_start;
  for (std::size_t k = 0; k < 4; ++k)
    if (host_.params[k]) fields.params[k] = host_.params[k]->data();
  fields.data_kind = host_.data_kind;
  return host_record(fields);
}

void Request::expect_untouched_outside(int first, int last) const {
  for (int i = 0; i < size(); ++i) {
    if (i >= first && i <= last) continue;
    // Bits are compared because the sentinels are NaNs, which never equal themselves as floats.
    // With first 1 and last 0 no position is skipped.
    EXPECT_EQ(
        std::bit_cast<uint32_t>(host_.result[static_cast<std::size_t>(i)]),
        std::bit_cast<uint32_t>(initial_[static_cast<std::size_t>(i)]))
        << "position " << i << " was written";
  }
}

void expect_refusals(Export id, const std::vector<Refusal>& table) {
  for (const Refusal& entry : table) {
    SCOPED_TRACE(entry.what);
    // A copy, because call changes the request and the table is const.
    Request r = entry.request;
    EXPECT_EQ(r.call(id), -1);
    r.expect_untouched();
  }
}

}  // namespace qxtest
