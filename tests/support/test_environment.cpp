/*
 * Holds one path in a function-local static, empty until setTempRoot() stores one.
 */
#include "tests/support/test_environment.h"

namespace meridale::test {

namespace {
QString& storage() {
  static QString root;
  return root;
}
}  // namespace

QString tempRoot() { return storage(); }

void setTempRoot(const QString& root) { storage() = root; }

}  // namespace meridale::test
