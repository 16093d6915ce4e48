// CYOVAR: the weighted mean (weights 1 to 4) of the close as a percentage of
// the closes P1, P2, P3 and P4 bars earlier. KSTVAR: the same mean of the
// percentage changes from those closes. Only the term differs.
// The straightforward reading: qxref::cyovar and qxref::kstvar in
// tests/reference/reference.cpp.
#include "indicators/cyovar_kstvar.h"

#include "indicators/bars.h"
#include "indicators/checks.h"
#include "indicators/columns.h"
#include "indicators/lanes/sse2.h"
#include "interface/exports.h"
#include "interface/float_state.h"
#include "interface/rules.h"

namespace {

using qx::Doubles2;

// Two adjacent positions go through each of `term`'s divisions together,
// and the four terms are added in order, each sum keeping its first operand
// first (where two NaNs meet, the same payload survives as in the
// position-by-position sum).
template <class Bars, class Term>
int32_t weighted_four_periods(const CalcRequest* request, const Bars& bars,
                              Term term) noexcept {
  int32_t p[4] = {};
  if (!qx::check_four_periods(request, p).accepted()) return qx::kRefused;
  const CalcRequest& r = *request;
  const int32_t p1 = p[0], p2 = p[1], p3 = p[2], p4 = p[3];

  // Held in locals: a store to the result could otherwise be taken to
  // change the request.
  const auto closes = bars.close();
  float* const out = r.result;
  const int32_t count = qx::bar_count(r);
  // The result of two positions from the closes of the bars k, k - p1, ...
  // k - p4 and k + 1, k + 1 - p1, ... given by `close_at`.
  const auto weighted_mean = [term, p1, p2, p3, p4](auto close_at, int32_t k) {
    const Doubles2 c = close_at(k);
    Doubles2 sum = term(c, close_at(k - p1), qx::Doubles2::of(100.0));
    sum = qx::add_keeping_first(
        sum, term(c, close_at(k - p2), qx::Doubles2::of(200.0)));
    sum = qx::add_keeping_first(
        sum, term(c, close_at(k - p3), qx::Doubles2::of(300.0)));
    sum = qx::add_keeping_first(
        sum, term(c, close_at(k - p4), qx::Doubles2::of(400.0)));
    // The weighted sum is a single-precision value before it is divided.
    return qx::to_single(sum) / qx::Doubles2::of(10.0);
  };
  int32_t i = p4;
  for (; count - i >= 2; i += 2)
    qx::store_two_floats(
        out + i,
        weighted_mean([closes](int32_t k) { return qx::load_two(closes, k); },
                      i));
  if (i < count) {
    float last[2];
    qx::store_two_floats(
        last,
        weighted_mean(
            [closes](int32_t k) { return qx::Doubles2::of(closes[k]); }, i));
    out[i] = last[0];
  }
  return p1 - 1;
}

template <class Bars>
int32_t close_oscillator(const CalcRequest* request,
                         const Bars& bars) noexcept {
  return weighted_four_periods(request, bars, [](auto c, auto e, auto weight) {
    return c * weight / e;
  });
}

template <class Bars>
int32_t summed_rates_of_change(const CalcRequest* request,
                               const Bars& bars) noexcept {
  return weighted_four_periods(request, bars, [](auto c, auto e, auto weight) {
    return (c - e) * weight / e;
  });
}

}  // namespace

QX_DEFINE_ROUTINE(CYOVAR, close_oscillator)
QX_DEFINE_ROUTINE(KSTVAR, summed_rates_of_change)

extern "C" {

QX_API int32_t QX_CALL QXCYOVAR_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kCyovar.lookback, request);
}

QX_API int32_t QX_CALL QXKSTVAR_CALC_PREV(const CalcRequest* request) noexcept {
  const qx::PreservedFloatState preserved;
  return qx::lookback(qx::kKstvar.lookback, request);
}

}  // extern "C"
