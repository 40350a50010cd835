#pragma once

#include <QLoggingCategory>
#include <memory>
#include <string>

namespace meridale {

/// A named logger of Qt's logging; its thresholds come from Qt's logging rules, which accept
/// every level unless a rule says otherwise.
class RecordLogger {
 public:
  explicit RecordLogger(std::string name);

  const std::string& name() const { return m_name; }
  /// Whether a record of the given record level passes the logger's threshold.
  bool accepts(int recordLevel) const;

 private:
  std::string m_name;
  // Qt keeps the name pointer, so the category lives beside the string it points to.
  std::unique_ptr<QLoggingCategory> m_category;
};

}  // namespace meridale
