// The shortest text that reads back as the same float: what std::to_chars
// writes for a float (fixed or scientific notation, whichever is shorter,
// fixed on a tie; "nan", "-nan", "inf", "-inf" for the special values).
// Every host message and every written number goes through here, so that
// each build writes the same text.
#pragma once

#include <string>

namespace qxhost {

void append_shortest(std::string& out, float value);

}  // namespace qxhost
