#pragma once

#include <stdexcept>
#include <string>

namespace meridale {

/// The one failure of a record reader: which record, which key, and why.
/// Readers of enclosing records pass a nested record's JsonReadError on unchanged.
class JsonReadError : public std::runtime_error {
 public:
  JsonReadError(std::string record, std::string key, std::string cause);

  /// The class name of the record being read ("Country").
  const std::string& record() const { return m_record; }
  /// The key whose value failed; empty when the value given was not a JSON object at all.
  const std::string& key() const { return m_key; }
  /// What was wrong with the value ("missing value", "expected a text" ...).
  const std::string& cause() const { return m_cause; }

 private:
  std::string m_record;
  std::string m_key;
  std::string m_cause;
};

}  // namespace meridale
