// The project's version, "2.0.0", from the VERSION file at the top of the
// tree: one number for qxcalc, the Python package and the web page.
#pragma once

namespace qxhost {

const char* version();

}  // namespace qxhost
