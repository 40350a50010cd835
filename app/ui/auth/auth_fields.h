#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/ui/auth/validators.h"

class QLabel;

namespace meridale {

class FormattedLineEdit;
class TextInputFormatter;
class VellIconButton;

/// A text field of the sign-in forms: its label above, the field, and its validation message
/// below once a validation found one. Enter emits submitted with the field's text.
class AuthTextField : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    ValidateFn validator;  // empty = always valid
    QStringList autofillHints;
    std::vector<std::shared_ptr<const TextInputFormatter>> formatters;
    Qt::InputMethodHints inputHints = Qt::ImhNone;
  };

  explicit AuthTextField(Options options, QWidget* parent = nullptr);

  FormattedLineEdit* edit() const { return m_edit; }
  QString text() const;
  QString label() const { return m_options.label; }
  const QStringList& autofillHints() const { return m_options.autofillHints; }
  /// Runs the validator and shows its message (or clears it); true when valid.
  bool validate();
  /// The message shown under the field, empty when none.
  QString errorText() const;
  void setReadOnly(bool readOnly);

 signals:
  void submitted(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void applyStyle();

 private:
  Options m_options;
  QLabel* m_label;
  FormattedLineEdit* m_edit;
  QLabel* m_error;
};

/// The e-mail field: drops white space next to a letter, digit or underscore as it is typed,
/// and checks NotEmpty, then the address syntax.
class EmailInput : public AuthTextField {
  Q_OBJECT
 public:
  /// The pattern of the white space dropped while typing.
  static constexpr const char* kFilterPattern = "\\s\\b|\\b\\s";

  explicit EmailInput(QWidget* parent = nullptr);
};

/// The password field: obscured until the eye button at its end shows it; Tab reaches the
/// button after the field.
/// Without a validator it requires a value.
class VellPasswordInput : public AuthTextField {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    ValidateFn validator;  // empty = NotEmpty with the password-required message
    QStringList autofillHints{"password"};
  };

  VellPasswordInput(Options options, QWidget* parent = nullptr);

  bool isObscured() const { return m_obscured; }
  VellIconButton* suffixButton() const { return m_suffix; }
  /// The show and hide button at the end of the field.
  VellIconButton* buildSuffixIcon();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setObscured(bool obscured);
  void placeSuffix();

  bool m_obscured = true;
  VellIconButton* m_suffix = nullptr;
};

/// The field that asks for a new password again: required, and equal to `password`'s text.
/// Its object name is "confirmPassword".
VellPasswordInput* newConfirmPasswordInput(const VellPasswordInput& password, QWidget* parent);

/// The optional name field of the setup page; never shows a validation message.
class NameInput : public AuthTextField {
  Q_OBJECT
 public:
  explicit NameInput(QString label, QWidget* parent = nullptr);
};

/// The fields of one form, validated together.
class AuthForm {
 public:
  void add(AuthTextField* field) { m_fields.push_back(field); }
  /// Validates every field, showing each message; true when all pass.
  bool validate();

 private:
  std::vector<QPointer<AuthTextField>> m_fields;
};

}  // namespace meridale
