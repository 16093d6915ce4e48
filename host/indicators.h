// The eleven indicators as a host offers them, from their descriptors
// (indicators/descriptor.h): tools, the Python package and the web page all
// read this one list.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "indicators/descriptor.h"

namespace qxhost {

using qx::BarField;
using qx::kClose;
using qx::kHigh;
using qx::kLow;
using qx::kVolume;
using Parameter = qx::Parameter;
using LookbackRule = qx::LookbackRule;
using Indicator = qx::Descriptor;
using qx::Place;

// Whether two names are the same but for the case of ASCII letters, as
// indicator names and column headers are matched.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// All eleven, in alphabetical order.
std::span<const Indicator> indicators();

// The indicator of that name, in any case, or nullptr.
const Indicator* find_indicator(std::string_view name);

// "CYOVAR DDEXG ... VRXG", for messages.
std::string indicator_names();

const char* field_name(BarField field);  // "high", "low", "close", "volume"

// "panel", "signal" or "with_series", as the bindings name a place.
const char* place_name(Place place);

}  // namespace qxhost
