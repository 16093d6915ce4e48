/*
 * Keeps the fixed table of indicators and looks names up in it by a linear, case-insensitive
 * search. The pointers handed out refer to static storage, so they stay valid for the whole run.
 */
#include "tools/qxcalc/indicators.h"

#include "tools/qxcalc/text.h"

namespace qxcalc {
namespace {

constexpr Indicator kIndicators[] = {
    {"CYOVAR", 4, false, false, kClose, "P1 P2 P3 P4"},
    {"DDEXG", 2, false, true, kVolume, "C L [--ext V1,V2] [--data-kind K]"},
    {"DMA", 2, true, false, 0, "--series COLUMN W"},
    {"DMKI", 1, false, false, kHigh | kLow, "N"},
    {"EMA", 2, true, false, 0, "--series COLUMN N"},
    {"KSTVAR", 4, false, false, kClose, "P1 P2 P3 P4"},
    {"MTM", 1, false, false, kClose, "N"},
    {"VOLXG", 3, false, false, kVolume, "N S K"},
    {"VR", 1, false, false, kClose | kVolume, "N"},
    {"VROC", 1, false, false, kVolume, "N"},
    {"VRXG", 2, false, false, kClose | kVolume, "N M"},
};

}  // namespace

const Indicator* find_indicator(std::string_view name) {
  for (const Indicator& indicator : kIndicators)
    if (equals_ignoring_case(indicator.name, name)) return &indicator;
  return nullptr;
}

const char* indicator_names() {
  // Written out by hand from kIndicators, so a name added to or removed from the table must be
  // changed here too.
  return "CYOVAR DDEXG DMA DMKI EMA KSTVAR MTM VOLXG VR VROC VRXG";
}

}  // namespace qxcalc
