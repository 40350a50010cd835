/*
 * Picks the text form of a stored value by visiting whichever type it holds.
 */
#include "packages/vell_storage/stored_value.h"

namespace meridale {

QString storedValueText(const StoredValue& value) {
  struct Visitor {
    QString operator()(const QString& text) const { return text; }
    QString operator()(qint64 number) const { return QString::number(number); }
    // Seventeen significant digits tell any two doubles apart: 0.1 becomes "0.10000000000000001".
    QString operator()(double number) const { return QString::number(number, 'g', 17); }
    QString operator()(bool flag) const { return flag ? "true" : "false"; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace meridale
