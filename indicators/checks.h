// Each routine's validity tests, in the order the routine makes them. The
// export runs them before it touches anything and refuses with -1 on the
// first that fails; a host asks the same function why a request was
// refused. On success the converted parameters come back through the
// out-arguments, so the routine never converts them a second time.
#pragma once

#include <cstdint>

#include "interface/rules.h"

namespace qx {

// MTM, VROC and DMKI: param1 a number N >= 1, param2 null.
inline Verdict check_number_period(const CalcRequest* request,
                                   int32_t& n) noexcept {
  if (request == nullptr) return refuse(Reason::kNoRequest);
  const CalcRequest& r = *request;
  if (r.param1 == nullptr) return refuse(Reason::kMissing, 1);
  if (is_series(r)) return refuse(Reason::kSeries, 1);
  if (r.param2 != nullptr) return refuse(Reason::kUnexpected, 2);
  n = whole(r.param1[0]);
  if (n <= 0) return refuse(Reason::kBelowOne, 1, n);
  return kAccept;
}

// VR: param1 N >= 1, element 0 whatever its kind; param2 null.
inline Verdict check_volume_ratio(const CalcRequest* request,
                                  int32_t& n) noexcept {
  if (request == nullptr) return refuse(Reason::kNoRequest);
  const CalcRequest& r = *request;
  if (const Verdict v = presence(r, 1); !v.accepted()) return v;
  n = whole(r.param1[0]);
  if (n <= 0) return refuse(Reason::kBelowOne, 1, n);
  return kAccept;
}

// VRXG: param1 N >= 1, param2 M <= N, param3 null.
inline Verdict check_volume_ratio_crossing(const CalcRequest* request,
                                           int32_t& n, int32_t& m) noexcept {
  if (request == nullptr) return refuse(Reason::kNoRequest);
  const CalcRequest& r = *request;
  if (const Verdict v = presence(r, 2); !v.accepted()) return v;
  n = whole(r.param1[0]);
  m = whole(r.param2[0]);
  if (n <= 0) return refuse(Reason::kBelowOne, 1, n);
  if (n < m) return refuse(Reason::kAboveFirst, 2, m, n);
  return kAccept;
}

// VOLXG: param1 N >= 1, param2 shift S < N, param3 factor K, param4 null.
inline Verdict check_volume_surge(const CalcRequest* request, int32_t& n,
                                  int32_t& shift, float& factor) noexcept {
  if (request == nullptr) return refuse(Reason::kNoRequest);
  const CalcRequest& r = *request;
  if (const Verdict v = presence(r, 3); !v.accepted()) return v;
  n = whole(r.param1[0]);
  shift = whole(r.param2[0]);
  factor = r.param3[0];
  if (n <= 0) return refuse(Reason::kBelowOne, 1, n);
  if (shift >= n) return refuse(Reason::kNotBelowFirst, 2, shift, n);
  return kAccept;
}

// CYOVAR and KSTVAR: four numbers, 0 <= P1 < P2 < P3 < P4, tested from P4
// down.
inline Verdict check_four_periods(const CalcRequest* request,
                                  int32_t (&p)[4]) noexcept {
  if (request == nullptr) return refuse(Reason::kNoRequest);
  const CalcRequest& r = *request;
  if (const Verdict v = presence(r, 4); !v.accepted()) return v;
  for (int k = 0; k < 4; ++k) p[k] = whole(param(r, k + 1)[0]);
  for (int k = 3; k >= 1; --k)
    if (p[k] <= p[k - 1])
      return refuse(Reason::kNotAbovePrevious, k + 1, p[k], p[k - 1]);
  if (p[0] < 0) return refuse(Reason::kNegative, 1, p[0]);
  return kAccept;
}

// The five tests that EMA and DMA make first, in their order: param1 and
// param2 present, param1 a series, param3 null.
inline Verdict check_smoothing_slots(const CalcRequest* request) noexcept {
  if (request == nullptr) return refuse(Reason::kNoRequest);
  const CalcRequest& r = *request;
  if (r.param1 == nullptr) return refuse(Reason::kMissing, 1);
  if (r.param2 == nullptr) return refuse(Reason::kMissing, 2);
  if (!is_series(r)) return refuse(Reason::kNotSeries, 1);
  if (r.param3 != nullptr) return refuse(Reason::kUnexpected, 3);
  return kAccept;
}

// EMA: then param2 a period N >= 1 and at least one bar. `n` is the period
// as given, before the routine limits it to barCount.
inline Verdict check_exponential_average(const CalcRequest* request,
                                         int32_t& n) noexcept {
  if (const Verdict v = check_smoothing_slots(request); !v.accepted()) return v;
  n = whole(request->param2[0]);
  if (n <= 0) return refuse(Reason::kBelowOne, 2, n);
  if (request->barCount <= 0)
    return refuse(Reason::kNoBars, 0, request->barCount);
  return kAccept;
}

// DMA: then param2 a weight W > 0 and at least one bar.
inline Verdict check_weighted_average(const CalcRequest* request,
                                      float& weight) noexcept {
  if (const Verdict v = check_smoothing_slots(request); !v.accepted()) return v;
  weight = request->param2[0];
  // Written so that a NaN weight fails.
  if (!(weight > 0.0f)) return refuse(Reason::kNotPositive, 2, weight);
  if (request->barCount <= 0)
    return refuse(Reason::kNoBars, 0, request->barCount);
  return kAccept;
}

// DDEXG: param1 the selector C, param2 present, param3 null.
inline Verdict check_accumulation(const CalcRequest* request,
                                  int32_t& selector) noexcept {
  if (request == nullptr) return refuse(Reason::kNoRequest);
  const CalcRequest& r = *request;
  if (const Verdict v = presence(r, 2); !v.accepted()) return v;
  selector = whole(r.param1[0]);
  return kAccept;
}

}  // namespace qx
