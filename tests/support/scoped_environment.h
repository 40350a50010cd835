#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace meridale::test {

/// Sets one environment variable for a scope and puts back what was there before.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name) {
    if (qEnvironmentVariableIsSet(name)) m_before = qgetenv(name);
    qputenv(name, value);
  }
  ~ScopedEnvironment() {
    if (m_before)
      qputenv(m_name, *m_before);
    else
      qunsetenv(m_name);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* m_name;
  std::optional<QByteArray> m_before;
};

}  // namespace meridale::test
