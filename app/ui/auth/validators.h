#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QLineEdit>

namespace meridale {

/// A field's check: the message to show, or none when the value is valid. An absent value is
/// a field that holds nothing yet.
using ValidateFn = std::function<std::optional<QString>(const std::optional<QString>& value)>;

/// A check of a field's text with the message it shows on failure and the checks it runs
/// before or instead of its own.
class Validator {
 public:
  explicit Validator(QString message, std::vector<std::shared_ptr<const Validator>> children = {})
      : m_message(std::move(message)), m_children(std::move(children)) {}
  virtual ~Validator() = default;

  /// The message when `value` fails, else none.
  virtual std::optional<QString> validate(const std::optional<QString>& value) const = 0;
  const QString& message() const { return m_message; }

  /// One check running `validators` in order: the first message wins.
  static ValidateFn validateAll(std::vector<std::shared_ptr<const Validator>> validators);

 protected:
  /// The first message a child gives, in order; none when every child passes.
  std::optional<QString> validateChildren(const std::optional<QString>& value) const;

 private:
  QString m_message;
  std::vector<std::shared_ptr<const Validator>> m_children;
};

/// Passes when every child passes; else the first child's message.
class CompositeValidator : public Validator {
 public:
  explicit CompositeValidator(std::vector<std::shared_ptr<const Validator>> children)
      : Validator({}, std::move(children)) {}
  std::optional<QString> validate(const std::optional<QString>& value) const override {
    return validateChildren(value);
  }
};

/// Fails for an absent or empty value; spaces pass.
class NotEmpty : public Validator {
 public:
  using Validator::Validator;
  std::optional<QString> validate(const std::optional<QString>& value) const override;
};

/// Fails unless the value is an Internet mail address (see isValidEmailAddress).
class EmailAddressValidator : public Validator {
 public:
  using Validator::Validator;
  std::optional<QString> validate(const std::optional<QString>& value) const override;
};

/// Fails unless the value equals the password field's current text exactly.
class ConfirmPasswordValidator : public Validator {
 public:
  ConfirmPasswordValidator(QString message, QLineEdit* password)
      : Validator(std::move(message)), m_password(password) {}
  std::optional<QString> validate(const std::optional<QString>& value) const override;

 private:
  QPointer<QLineEdit> m_password;
};

/// Whether `address` has the syntax of an Internet mail address: 1 to 254 characters; a local
/// part of at most 64 (dot-separated atoms or a quoted string), "@", then a domain of at least
/// two labels whose last is not numeric, or an IPv4 or "IPv6:" literal in brackets.
bool isValidEmailAddress(const QString& address);

}  // namespace meridale
