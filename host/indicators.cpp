/*
 * Keeps one constant table of indicator descriptors and answers from it: the whole list as a span,
 * a search by name in any letter case, and the names joined for messages. The span and the
 * pointers handed out refer to that static table, so callers need not copy or free them. Two
 * further functions turn enumerators into fixed words.
 */
#include "host/indicators.h"

#include <cctype>

#include "indicators/cyovar_kstvar.h"
#include "indicators/ddexg.h"
#include "indicators/dmki.h"
#include "indicators/ema_dma.h"
#include "indicators/mtm_vroc.h"
#include "indicators/volxg.h"
#include "indicators/vr.h"
#include "indicators/vrxg.h"

namespace qxhost {
namespace {

// indicators() and indicator_names() keep this order, which host/indicators.h promises to be
// alphabetical.
constexpr Indicator kIndicators[] = {
    qx::kCyovar, qx::kDdexg, qx::kDma, qx::kDmki, qx::kEma,  qx::kKstvar,
    qx::kMtm,    qx::kVolxg, qx::kVr,  qx::kVroc, qx::kVrxg,
};

}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower takes unsigned char values, so a byte above 0x7F must not reach it as a negative char.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::span<const Indicator> indicators() { return kIndicators; }

const Indicator* find_indicator(std::string_view name) {
  for (const Indicator& indicator : kIndicators)
    if (equals_ignoring_case(indicator.name, name)) return &indicator;
  return nullptr;
}

std::string indicator_names() {
  std::string names;
  for (const Indicator& indicator : kIndicators) {
    if (!names.empty()) names += ' ';
    names += indicator.name;
  }
  return names;
}

const char* field_name(BarField field) {
  switch (field) {
    case kHigh:
      return "high";
    case kLow:
      return "low";
    case kClose:
      return "close";
    default:
      return "volume";
  }
}

const char* place_name(Place place) {
  switch (place) {
    case Place::kSignal:
      return "signal";
    case Place::kWithSeries:
      return "with_series";
    case Place::kPanel:
      break;
  }
  return "panel";
}

}  // namespace qxhost
