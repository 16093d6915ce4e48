// The module linked in: each export by its plain C name, and each
// indicator's form over columns.
#include <string_view>

#include "host/module.h"

namespace qxhost {

Routine find_routine(const char* indicator, std::string& error) {
  std::string_view name = indicator;
  const std::string lookback = std::string(name) + "_CALC_PREV";
  Routine routine;
#define QX_MATCH(export_name, ordinal)                          \
  if (name == #export_name) routine.compute = &QX##export_name; \
  if (lookback == #export_name) routine.lookback = &QX##export_name;
  QX_FOR_EACH_EXPORT(QX_MATCH)
#undef QX_MATCH
#define QX_MATCH_OVER_COLUMNS(indicator_name) \
  if (name == #indicator_name)                \
    routine.over_columns = &qx::over_columns::indicator_name;
  QX_FOR_EACH_INDICATOR(QX_MATCH_OVER_COLUMNS)
#undef QX_MATCH_OVER_COLUMNS
  if (!routine.compute || !routine.lookback)
    error = std::string("the module has no ") + indicator;
  return routine;
}

void use_binary_stdio() {}

}  // namespace qxhost
