// libFuzzer target: turns arbitrary bytes into a host's request for any of
// the 22 exports and checks what the call did against an oracle of its own.
//
// Every buffer that the host owns (the request record, bars, result, each
// parameter, the extended-data record) is a heap block of exactly its size,
// so AddressSanitizer reports a read or write one element past its end; the
// bytes that the called routine never reads (record fields, the unread
// bytes of the bars, the extended data) are poisoned for the call. After each
// call:
// - a refused request (-1 from a routine that refused) changed no position
//   of result;
// - an accepted request changed only positions inside the range that the
//   routine may write, and every position that it must write;
// - the routine's own validity tests (as a host asks them) agree;
// - the return value is the routine's success or refusal value;
// - nothing the host owns but result changed, byte for byte;
// - the return value and every bit of result are those that the plain
//   reference routines of tests/reference give for the same request;
// - MXCSR, status flags included, is as the host left it;
// - a look-back query, called on a record in which every field but the ones
//   its rule reads is poisoned, gives its rule's answer.
//
// Acceptance and ranges are computed here from the request alone, never by
// calling into the module; the references check the values, which the fast
// paths of the module must match.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "host/indicators.h"
#include "interface/calc_request.h"
#include "interface/exports.h"
#include "tests/harness/host_request.h"
#include "tests/reference/reference.h"

namespace {

enum class Id {
#define QX_ENUM(name, ordinal) name,
  QX_FOR_EACH_EXPORT(QX_ENUM)
#undef QX_ENUM
};

struct FuzzedExport {
  Id id;
  const char* name;
  int32_t(QX_CALL* function)(const CalcRequest*);
};

constexpr FuzzedExport kFuzzedExports[] = {
#define QX_ENTRY(name, ordinal) {Id::name, #name, &QX##name},
    QX_FOR_EACH_EXPORT(QX_ENTRY)
#undef QX_ENTRY
};
constexpr int kFuzzedExportCount =
    sizeof kFuzzedExports / sizeof kFuzzedExports[0];
static_assert(kFuzzedExportCount == 22);

constexpr int32_t kMaxBars = 300;

[[noreturn]] void fail(const char* what, const FuzzedExport& e,
                       int position = -1) {
  std::fprintf(stderr, "FINDING in %s: %s", e.name, what);
  if (position >= 0) std::fprintf(stderr, " (position %d)", position);
  std::fprintf(stderr, "\n");
  std::abort();
}

// What the host leaves in result position i: the test host's signalling
// NaN for that position, which no arithmetic produces, so any computed
// store changes the bits.
using qxtest::sentinel;

// The whole-number conversion as this module defines it: truncation toward
// zero, and INT32_MIN for a NaN or a truncation outside the 32-bit range.
int32_t whole(float x) {
  if (std::isnan(x)) return INT32_MIN;
  const double t = std::trunc(static_cast<double>(x));
  if (t < -2147483648.0 || t > 2147483647.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}

int32_t wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Calls an export with the host's MXCSR holding the default modes and the
// given status flags, and checks that the call left MXCSR as it found it.
int32_t call(const FuzzedExport& e, const CalcRequest* r, uint32_t status) {
  const uint32_t host = 0x1F80u | (status & 0x3Fu);
  _mm_setcsr(host);
  const int32_t answer = e.function(r);
  const uint32_t after = _mm_getcsr();
  _mm_setcsr(0x1F80u);
  if (after != host) fail("changed the floating-point state", e);
  return answer;
}

// A heap block of exactly `bytes`, so that the byte after it is a redzone.
class Block {
 public:
  explicit Block(std::size_t bytes)
      : bytes_(bytes), data_(std::malloc(bytes ? bytes : 1)) {
    if (bytes == 0) ASAN_POISON_MEMORY_REGION(data_, 1);
  }
  ~Block() {
    ASAN_UNPOISON_MEMORY_REGION(data_, bytes_ ? bytes_ : 1);
    std::free(data_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  template <typename T>
  T* as() const {
    return static_cast<T*>(data_);
  }
  std::size_t bytes() const { return bytes_; }
  std::vector<unsigned char> snapshot() const {
    const auto* p = static_cast<const unsigned char*>(data_);
    return {p, p + bytes_};
  }

 private:
  std::size_t bytes_;
  void* data_;
};

// Numbers that sit on the edges of the conversion and of the tests.
constexpr uint32_t kSpecialBits[] = {
    0x7FC00000u,  // quiet NaN
    0xFFC00000u,  // negative quiet NaN
    0x7F800001u,  // signalling NaN
    0x7F800000u,  // +inf
    0xFF800000u,  // -inf
    0x80000000u,  // -0
    0x00000001u,  // smallest subnormal
    0x80000001u,  // negative subnormal
    0x007FFFFFu,  // largest subnormal
    0x7F7FFFFFu,  // FLT_MAX
    0xFF7FFFFFu,  // -FLT_MAX
    0x4F000000u,  // 2^31
    0xCF000000u,  // -2^31
    0x4EFFFFFFu,  // largest float below 2^31
    0xCF000001u,  // just below -2^31
    0x3F7FFFFFu,  // just below 1
    0x3F800000u,  // 1
    0x3FFFFFFFu,  // just below 2
    0xBF7FFFFFu,  // just above -1
    0x4F800000u,  // 2^32
    0x4E6E6B28u,  // 1e9
};

float special(FuzzedDataProvider& in) {
  return std::bit_cast<float>(in.PickValueInArray(kSpecialBits));
}

// A parameter value: mostly a whole number near the periods that give an
// accepted call, sometimes with a fraction, a small real, the previous
// parameter plus a step, an edge value or raw bits.
float parameter_value(FuzzedDataProvider& in, int32_t bars, float previous) {
  const float fractions[] = {0.0f, 0.0f, 0.5f, 0.99999994f, 0.25f};
  switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0:
    case 1:
    case 2: {
      const int32_t k =
          in.ConsumeIntegralInRange<int32_t>(-2, std::max(bars, 0) + 3);
      const float f = in.PickValueInArray(fractions);
      return k >= 0 ? static_cast<float>(k) + f : static_cast<float>(k) - f;
    }
    case 3:
    case 4:
    case 5:
    case 6:
      // Mostly above the previous slot: the four periods of CYOVAR and
      // KSTVAR must increase.
      return previous +
             static_cast<float>(in.ConsumeIntegralInRange<int>(-8, 40));
    case 7:
      return static_cast<float>(in.ConsumeIntegralInRange<int>(0, 12)) * 0.25f;
    case 8:
    case 9:
      return special(in);
    case 10:
      return static_cast<float>(in.ConsumeIntegralInRange<int>(-3000, 3000)) *
             0.01f;
    default:
      return std::bit_cast<float>(in.ConsumeIntegral<uint32_t>());
  }
}

// A bar value: small numbers, so that closes tie, rise and fall often;
// sometimes an edge value or raw bits.
float bar_value(FuzzedDataProvider& in) {
  const uint8_t b = in.ConsumeIntegral<uint8_t>();
  if (b < 208) return static_cast<float>(b % 26) - 3.0f;
  if (b < 240) return special(in);
  return std::bit_cast<float>(in.ConsumeIntegral<uint32_t>());
}

struct Plan {
  // The oracle's verdict on a routine's request.
  bool refused = true;
  int32_t returned = -1;
  // Positions that may be written: [first, last], in 64 bits.
  int64_t first = 1, last = 0;
  // Whether every position of the range must change (no position of the
  // range left as the host supplied it).
  bool all_written = false;
};

struct Host {
  int32_t bar_count = 0;
  int32_t count = 0;  // max(bar_count, 0)
  bool present[4] = {};
  float value[4] = {};  // element 0 of each present parameter
  int32_t p[4] = {};    // whole(value)
  int32_t param1_start = -1;
  int32_t data_kind = 0;
  const BarRecord* bars = nullptr;
  const float* series = nullptr;  // param1, when a series
  const ExtRecord* ext = nullptr;
};

Plan oracle(Id id, const Host& h) {
  Plan plan;
  const bool* has = h.present;
  const int32_t* p = h.p;
  const int64_t n = h.count;
  auto accept = [&](int32_t returned, int64_t first, int64_t last, bool all) {
    plan.refused = false;
    plan.returned = returned;
    plan.first = std::max<int64_t>(first, 0);
    plan.last = std::min<int64_t>(last, n - 1);
    plan.all_written = all;
  };
  switch (id) {
    case Id::MTM:
    case Id::VROC:
    case Id::DMKI:
      if (!has[0] || h.param1_start >= 0 || has[1] || p[0] <= 0) break;
      accept(p[0] - 1, p[0], n - 1, id == Id::DMKI);
      break;
    case Id::VR:
      if (!has[0] || has[1] || p[0] <= 0) break;
      accept(1, p[0], n - 1, true);
      break;
    case Id::VRXG:
      if (!has[0] || !has[1] || has[2] || p[0] <= 0 || p[0] < p[1]) break;
      accept(wrap(int64_t{p[0]} + p[1]), p[0], n - 1, true);
      break;
    case Id::VOLXG: {
      if (!has[0] || !has[1] || !has[2] || has[3] || p[0] <= 0 || p[1] >= p[0])
        break;
      const int64_t first = int64_t{p[0]} + p[1];
      // A negative shift writes only positions whose bar exists.
      const int64_t last = p[1] >= 0 ? n - 1 : n - 1 + p[1];
      accept(wrap(first), first, last, true);
      break;
    }
    case Id::CYOVAR:
    case Id::KSTVAR:
      if (!has[0] || !has[1] || !has[2] || !has[3]) break;
      if (p[3] <= p[2] || p[2] <= p[1] || p[1] <= p[0] || p[0] < 0) break;
      accept(p[0] - 1, p[3], n - 1, true);
      break;
    case Id::EMA:
    case Id::DMA:
      if (!has[0] || !has[1] || h.param1_start < 0 || has[2]) break;
      if (id == Id::EMA ? p[1] <= 0 : !(h.value[1] > 0.0f)) break;
      if (h.bar_count <= 0) break;
      accept(0, 0, n - 1, true);
      break;
    case Id::DDEXG:
      if (!has[0] || !has[1] || has[2]) break;
      if (h.data_kind == 2)
        accept(1, 0, n - 1, false);
      else if (p[0] > 2)
        accept(1, n - 1, n - 1, true);
      else
        accept(1, 1, 0, false);
      break;
    default:
      break;
  }
  return plan;
}

enum class Rule { None, First, Second };

Rule lookback_rule(Id id) {
  switch (id) {
    case Id::MTM_CALC_PREV:
    case Id::VROC_CALC_PREV:
    case Id::VR_CALC_PREV:
    case Id::DMKI_CALC_PREV:
    case Id::EMA_CALC_PREV:
      return Rule::First;
    case Id::CYOVAR_CALC_PREV:
    case Id::KSTVAR_CALC_PREV:
    case Id::VRXG_CALC_PREV:
    case Id::VOLXG_CALC_PREV:
    case Id::DMA_CALC_PREV:
    case Id::DDEXG_CALC_PREV:
      return Rule::Second;
    default:
      return Rule::None;
  }
}

// Whether position i of an accepted routine's range is one that the routine
// leaves as supplied even though it may write it.
bool may_skip(Id id, const Host& h, int i) {
  switch (id) {
    case Id::MTM:
      return !(h.bars[i - h.p[0]].close > 0.0f);
    case Id::VROC:
      return !(h.bars[i].volume > 0.0f);
    case Id::EMA:
    case Id::DMA:
      // A copied input element may hold the sentinel's own bits.
      return std::bit_cast<uint32_t>(h.series[i]) == sentinel(i);
    case Id::DDEXG:
      return std::bit_cast<uint32_t>(h.bars[i].volume) == sentinel(i);
    default:
      return false;
  }
}

void check_ddexg_values(const FuzzedExport& e, const Host& h,
                        const float* before, const float* after) {
  if (h.data_kind != 2) return;
  for (int i = 0; i < h.count; ++i) {
    if (h.p[0] > 2 && i == h.count - 1) {
      if (std::bit_cast<uint32_t>(after[i]) !=
          std::bit_cast<uint32_t>(h.bars[i].volume))
        fail("last position is not the last bar's volume", e, i);
      continue;
    }
    if (h.p[0] != 1 && h.p[0] != 2) {
      if (std::bit_cast<uint32_t>(after[i]) != 0u)
        fail("cleared position is not +0.0", e, i);
      continue;
    }
    const float addend = h.p[0] == 1 ? h.ext->extValue1 : h.ext->extValue2;
    const double sum =
        static_cast<double>(before[i]) + static_cast<double>(addend);
    const float expected = static_cast<float>(sum);
    if (std::isnan(expected) ? !std::isnan(after[i])
                             : std::bit_cast<uint32_t>(expected) !=
                                   std::bit_cast<uint32_t>(after[i]))
      fail("accumulated value is wrong", e, i);
  }
}

// Calls a look-back query on a copy of the request in which every field but
// those its rule reads is poisoned, and checks the answer.
void check_lookback(const FuzzedExport& e, Rule rule, const CalcRequest& full,
                    const Host& h, uint32_t status) {
  Block record(sizeof(CalcRequest));
  CalcRequest* r = record.as<CalcRequest>();
  std::memcpy(r, &full, sizeof full);
  ASAN_POISON_MEMORY_REGION(r, sizeof *r);
  int32_t expected = 0;
  const float* read = nullptr;
  if (rule == Rule::First) {
    ASAN_UNPOISON_MEMORY_REGION(&r->param1Start, sizeof r->param1Start);
    ASAN_UNPOISON_MEMORY_REGION(&r->param1, sizeof r->param1);
    if (h.present[0] && h.param1_start < 0) {
      expected = wrap(int64_t{h.p[0]} - 1);
      read = full.param1;
    }
  } else {
    ASAN_UNPOISON_MEMORY_REGION(&r->param2, sizeof r->param2);
    if (h.present[1]) {
      expected = wrap(int64_t{h.p[1]} - 1);
      read = full.param2;
    }
  }
  // A parameter whose value the rule does not need is not read either.
  const float* unread[4] = {full.param1, full.param2, full.param3, full.param4};
  for (const float* q : unread)
    if (q != nullptr && q != read) ASAN_POISON_MEMORY_REGION(q, sizeof(float));
  const int32_t answer = call(e, r, status);
  for (const float* q : unread)
    if (q != nullptr) ASAN_UNPOISON_MEMORY_REGION(q, sizeof(float));
  ASAN_UNPOISON_MEMORY_REGION(r, sizeof *r);
  if (answer != expected) fail("look-back answer differs from its rule", e);
  if (std::memcmp(r, &full, sizeof full) != 0)
    fail("look-back query changed the request record", e);
}

// Poisons every byte of the host's that the routine has no business reading:
// the unread bytes of the records, the fields of the request that it does
// not read, the bars of a routine that reads none (and all but the last
// for DDEXG), and the extended-data record unless DDEXG adds from it.
void poison_unread(Id id, const Host& h, CalcRequest* r, const Block& bars,
                   const Block& ext) {
  // From each field to the next one, so that padding goes with the field.
  auto poison_field = [](const void* field, const void* next) {
    ASAN_POISON_MEMORY_REGION(
        field, static_cast<std::size_t>(static_cast<const char*>(next) -
                                        static_cast<const char*>(field)));
  };
  const void* end = reinterpret_cast<const char*>(r) + sizeof *r;
  ASAN_POISON_MEMORY_REGION(r->hostData, 16);
  const bool smoothing = id == Id::EMA || id == Id::DMA;
  const bool ddexg = id == Id::DDEXG;
  const bool four = id == Id::VOLXG || id == Id::CYOVAR || id == Id::KSTVAR;
  const bool takes_kind =
      id == Id::MTM || id == Id::VROC || id == Id::DMKI || smoothing;
  if (smoothing) poison_field(&r->bars, &r->extData);
  if (!ddexg) poison_field(&r->extData, &r->param1Start);
  if (!takes_kind) poison_field(&r->param1Start, &r->param1);
  if (id == Id::MTM || id == Id::VROC || id == Id::DMKI || id == Id::VR)
    poison_field(&r->param3, &r->param4);
  if (!four) poison_field(&r->param4, &r->result);
  if (!ddexg) poison_field(&r->dataKind, end);

  auto* b = bars.as<BarRecord>();
  const bool last_volume = ddexg && h.p[0] > 2;
  for (int32_t i = 0; i < h.count; ++i) {
    if (smoothing || (ddexg && !(last_volume && i == h.count - 1))) {
      ASAN_POISON_MEMORY_REGION(&b[i], sizeof b[i]);
      continue;
    }
    // The four fields may be loaded together, whichever of them the
    // routine uses; the bytes around them are never read.
    ASAN_POISON_MEMORY_REGION(b[i].unread0, sizeof b[i].unread0);
    ASAN_POISON_MEMORY_REGION(b[i].unread1, sizeof b[i].unread1);
  }
  const bool adds_ext =
      ddexg && h.data_kind == 2 && h.count >= 1 && (h.p[0] == 1 || h.p[0] == 2);
  if (ext.bytes() != 0) {
    ExtRecord* x = ext.as<ExtRecord>();
    if (!adds_ext) {
      ASAN_POISON_MEMORY_REGION(x, sizeof *x);
    } else {
      // The first 16 bytes and bytes 24..55 lie wholly in unread fields.
      ASAN_POISON_MEMORY_REGION(x->unread0, 16);
      ASAN_POISON_MEMORY_REGION(x->unread1, 32);
    }
  }
}

void unpoison_all(const CalcRequest* r, const Block& bars, const Block& ext) {
  ASAN_UNPOISON_MEMORY_REGION(r, sizeof *r);
  ASAN_UNPOISON_MEMORY_REGION(bars.as<void>(), bars.bytes());
  ASAN_UNPOISON_MEMORY_REGION(ext.as<void>(), ext.bytes());
}

// The straightforward reading of each routine, which the module's fast
// paths must match bit for bit.
int32_t (*reference(Id id))(const CalcRequest*) {
  switch (id) {
    case Id::MTM:
      return qxref::mtm;
    case Id::VROC:
      return qxref::vroc;
    case Id::VR:
      return qxref::vr;
    case Id::VRXG:
      return qxref::vrxg;
    case Id::VOLXG:
      return qxref::volxg;
    case Id::CYOVAR:
      return qxref::cyovar;
    case Id::KSTVAR:
      return qxref::kstvar;
    case Id::DMKI:
      return qxref::dmki;
    case Id::EMA:
      return qxref::ema;
    case Id::DMA:
      return qxref::dma;
    case Id::DDEXG:
      return qxref::ddexg;
    default:
      return nullptr;
  }
}

int run_one(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const FuzzedExport& e =
      kFuzzedExports[in.ConsumeIntegralInRange<int>(0, kFuzzedExportCount - 1)];
  const uint8_t shape = in.ConsumeIntegral<uint8_t>();
  // Status flags that the host's MXCSR holds on entry.
  const uint32_t status = in.ConsumeIntegral<uint8_t>();

  if (shape == 0xFF) {
    // A null request: nothing to read, nothing to write.
    const int32_t answer = call(e, nullptr, status);
    const int32_t expected = lookback_rule(e.id) == Rule::None ? -1 : 0;
    if (answer != expected) fail("null request", e);
    return 0;
  }

  Host h;
  const uint8_t count_kind = in.ConsumeIntegral<uint8_t>();
  if (count_kind < 8)
    h.bar_count = -in.ConsumeIntegralInRange<int32_t>(1, 5);
  else if (count_kind < 10)
    h.bar_count = in.ConsumeBool() ? INT32_MIN : -kMaxBars;
  else if (count_kind < 140)
    h.bar_count = in.ConsumeIntegralInRange<int32_t>(0, 24);
  else
    h.bar_count = in.ConsumeIntegralInRange<int32_t>(0, kMaxBars);
  h.count = std::max(h.bar_count, 0);

  const int32_t starts[] = {-1, 0, 5, INT32_MIN, INT32_MAX, -7};
  h.param1_start = in.PickValueInArray(starts);
  const int32_t kinds[] = {2, 2, 2, 0, 1, 3, -2, INT32_MIN};
  h.data_kind = in.PickValueInArray(kinds);

  const bool series = h.param1_start >= 0;
  const int32_t series_length = series ? std::max(h.count, 1) : 1;

  // Parameters: presence and element 0 first, so the rest is sized from it.
  float previous = 0.0f;
  for (int k = 0; k < 4; ++k) {
    h.present[k] = in.ConsumeIntegralInRange<int>(0, 3) != 0;
    h.value[k] = parameter_value(in, h.bar_count, previous);
    h.p[k] = whole(h.value[k]);
    previous = h.value[k];
  }
  // Aim the common tests at acceptance: the last slot of each routine absent.
  if (in.ConsumeIntegralInRange<int>(0, 3) != 0) {
    int taken = 4;
    switch (e.id) {
      case Id::MTM:
      case Id::VROC:
      case Id::VR:
      case Id::DMKI:
      case Id::MTM_CALC_PREV:
      case Id::VROC_CALC_PREV:
      case Id::VR_CALC_PREV:
      case Id::DMKI_CALC_PREV:
        taken = 1;
        break;
      case Id::VOLXG:
      case Id::VOLXG_CALC_PREV:
        taken = 3;
        break;
      case Id::CYOVAR:
      case Id::KSTVAR:
      case Id::CYOVAR_CALC_PREV:
      case Id::KSTVAR_CALC_PREV:
        taken = 4;
        break;
      default:
        taken = 2;
    }
    for (int k = 0; k < 4; ++k) h.present[k] = k < taken;
  }

  Block bars(sizeof(BarRecord) * static_cast<size_t>(h.count));
  BarRecord* bar = bars.as<BarRecord>();
  for (int32_t i = 0; i < h.count; ++i) {
    std::memset(&bar[i], 0xA5 ^ (i & 0xFF), sizeof bar[i]);
    bar[i].high = bar_value(in);
    bar[i].low = bar_value(in);
    bar[i].close = bar_value(in);
    bar[i].volume = bar_value(in);
  }
  h.bars = bar;

  Block param_blocks[4] = {
      Block(sizeof(float) *
            static_cast<size_t>(h.present[0] ? series_length : 0)),
      Block(sizeof(float) * (h.present[1] ? 1 : 0)),
      Block(sizeof(float) * (h.present[2] ? 1 : 0)),
      Block(sizeof(float) * (h.present[3] ? 1 : 0))};
  for (int k = 0; k < 4; ++k)
    if (h.present[k]) param_blocks[k].as<float>()[0] = h.value[k];
  if (h.present[0])
    for (int32_t i = 1; i < series_length; ++i)
      param_blocks[0].as<float>()[i] = bar_value(in);
  h.series = param_blocks[0].as<float>();

  // The extended-data record, always there when DDEXG adds from it.
  const bool ext_needed =
      h.data_kind == 2 && h.count >= 1 && (h.p[0] == 1 || h.p[0] == 2);
  const bool has_ext = ext_needed || in.ConsumeBool();
  Block ext(has_ext ? sizeof(ExtRecord) : 0);
  if (has_ext) {
    std::memset(ext.as<void>(), 0x5A, sizeof(ExtRecord));
    ext.as<ExtRecord>()->extValue1 = parameter_value(in, h.bar_count, 1.0f);
    ext.as<ExtRecord>()->extValue2 = parameter_value(in, h.bar_count, 1.0f);
    h.ext = ext.as<ExtRecord>();
  }

  Block result(sizeof(float) * static_cast<size_t>(h.count));
  float* out = result.as<float>();
  const bool host_values = e.id == Id::DDEXG && in.ConsumeBool();
  for (int32_t i = 0; i < h.count; ++i)
    out[i] = host_values ? bar_value(in) : std::bit_cast<float>(sentinel(i));
  std::vector<float> before(out, out + h.count);

  Block record(sizeof(CalcRequest));
  CalcRequest* r = record.as<CalcRequest>();
  std::memset(r, 0xC3, sizeof *r);
  r->barCount = h.bar_count;
  r->bars = h.count > 0 || in.ConsumeBool() ? bar : nullptr;
  r->extData = has_ext ? ext.as<ExtRecord>() : nullptr;
  r->param1Start = h.param1_start;
  const float** slots[4] = {&r->param1, &r->param2, &r->param3, &r->param4};
  for (int k = 0; k < 4; ++k)
    *slots[k] = h.present[k] ? param_blocks[k].as<float>() : nullptr;
  r->result = h.count > 0 || in.ConsumeBool() ? out : nullptr;
  r->dataKind = h.data_kind;

  const CalcRequest copy = *r;
  const std::vector<unsigned char> host_bars = bars.snapshot();
  const std::vector<unsigned char> host_ext = ext.snapshot();
  std::vector<unsigned char> host_params[4];
  for (int k = 0; k < 4; ++k) host_params[k] = param_blocks[k].snapshot();

  const Rule rule = lookback_rule(e.id);
  if (rule != Rule::None) {
    check_lookback(e, rule, copy, h, status);
  } else {
    poison_unread(e.id, h, r, bars, ext);
    const int32_t returned = call(e, r, status);
    unpoison_all(r, bars, ext);

    const Plan plan = oracle(e.id, h);
    // QX_FUZZ_TRACE=1 describes each call, to see what a corpus exercises.
    static const bool trace = std::getenv("QX_FUZZ_TRACE") != nullptr;
    if (trace)
      std::fprintf(stderr, "trace %s barCount %d %s, writes %lld..%lld\n",
                   e.name, h.bar_count, plan.refused ? "refused" : "accepted",
                   static_cast<long long>(plan.first),
                   static_cast<long long>(plan.last));
    // The routine's own tests, as a host asks them for the reason of a
    // refusal, must agree with what the call did.
    const qxhost::Indicator* indicator = qxhost::find_indicator(e.name);
    if (indicator == nullptr ||
        indicator->check(&copy).accepted() == plan.refused)
      fail("its validity tests disagree with the oracle", e);
    // And so must the positions that its descriptor says it writes.
    if (!plan.refused) {
      const qx::Positions::Span span = indicator->writes(copy).over(h.count);
      const bool none = span.begin >= span.end,
                 none_planned = plan.first > plan.last;
      if (none != none_planned ||
          (!none && (span.begin != plan.first || span.end - 1 != plan.last)))
        fail("its descriptor's written range disagrees with the oracle", e);
    }
    if (returned != plan.returned) {
      std::fprintf(stderr, "returned %d, expected %d\n", returned,
                   plan.returned);
      fail(plan.refused ? "accepted a request that must be refused"
                        : "wrong return value",
           e);
    }
    for (int32_t i = 0; i < h.count; ++i) {
      const bool changed =
          std::bit_cast<uint32_t>(out[i]) !=
          std::bit_cast<uint32_t>(before[static_cast<size_t>(i)]);
      const bool inside = !plan.refused && i >= plan.first && i <= plan.last;
      if (changed && !inside)
        fail(plan.refused ? "refused request wrote result"
                          : "wrote outside its range",
             e, i);
      if (inside && plan.all_written && !changed && !host_values &&
          !may_skip(e.id, h, i))
        fail("left a position of its range unwritten", e, i);
      if (inside && !changed && (e.id == Id::MTM || e.id == Id::VROC) &&
          !may_skip(e.id, h, i))
        fail("left a position unwritten whose divisor is above 0", e, i);
    }
    if (!plan.refused && e.id == Id::DDEXG)
      check_ddexg_values(e, h, before.data(), out);

    // The same request into a copy of the host's result, through the
    // reference: the same return value and the same bits everywhere.
    std::vector<float> expected = before;
    CalcRequest same = copy;
    same.result = expected.data();
    if (reference(e.id)(&same) != returned)
      fail("return value differs from the reference", e);
    for (int32_t i = 0; i < h.count; ++i)
      if (!qxref::agrees(out[i], expected[static_cast<size_t>(i)]))
        fail("result differs from the reference", e, i);
  }

  if (std::memcmp(r, &copy, sizeof copy) != 0)
    fail("changed the request record", e);
  if (bars.snapshot() != host_bars) fail("changed the bars", e);
  if (ext.snapshot() != host_ext) fail("changed the extended data", e);
  for (int k = 0; k < 4; ++k)
    if (param_blocks[k].snapshot() != host_params[k])
      fail("changed a parameter", e);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return run_one(data, size);
}
