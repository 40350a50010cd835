#pragma once

#include <exception>
#include <string>

namespace meridale {

/// Base of the device-zone exceptions; `what()` is the text form "<type name>: <message>".
class LocalTimezoneException : public std::exception {
 public:
  const char* what() const noexcept override { return m_text.c_str(); }
  /// The message without the type name.
  virtual std::string message() const = 0;
  /// "<type name>: <message>".
  const std::string& toString() const { return m_text; }

 protected:
  LocalTimezoneException() = default;
  // Called by the concrete constructor once `message()` can answer.
  void setText(std::string typeName) { m_text = std::move(typeName) + ": " + message(); }

 private:
  std::string m_text;
};

/// No usable zone could be read from the device: `platform` names the resolver, `reason` says
/// which step failed.
class LocalTimezoneUnavailableException final : public LocalTimezoneException {
 public:
  LocalTimezoneUnavailableException(std::string platform, std::string reason);

  const std::string& platform() const { return m_platform; }
  const std::string& reason() const { return m_reason; }
  /// "No IANA timezone could be resolved on <platform>: <reason>".
  std::string message() const override;

 private:
  std::string m_platform;
  std::string m_reason;
};

}  // namespace meridale
