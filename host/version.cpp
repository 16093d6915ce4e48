/*
 * Returns the QX_VERSION macro, which must expand to a string when compiled.
 */
#include "host/version.h"

namespace qxhost {

const char* version() { return QX_VERSION; }

}  // namespace qxhost
