/*
 * Maps an export id to its linked function through a switch generated from the export list.
 */
#include "tests/harness/module.h"

namespace qxtest {

ExportFunction resolve(Export id) {
  switch (id) {
#define QX_CASE(name, ordinal) \
  case Export::name:           \
    return &QX##name;
    QX_FOR_EACH_EXPORT(QX_CASE)
#undef QX_CASE
  }
  return nullptr;
}

}  // namespace qxtest
