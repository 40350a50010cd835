#pragma once

#include <QChar>
#include <QRegularExpression>
#include <QString>
#include <map>

#include "app/l10n/numbering_system.h"

namespace meridale {

/// A line of text with its selection; a caret is an empty selection.
struct TextEditingValue {
  QString text;
  int selectionStart = 0;
  int selectionEnd = 0;

  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

/// Rewrites an edit of a text field before it is shown: takes the text before and after the
/// edit and returns what the field should hold.
class TextInputFormatter {
 public:
  virtual ~TextInputFormatter() = default;
  virtual TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                            const TextEditingValue& newValue) const = 0;
};

/// The whole typed text in upper case; the selection stays where the edit put it.
class UppercaseInputFormatter : public TextInputFormatter {
 public:
  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                    const TextEditingValue& newValue) const override;
};

/// Every decimal digit typed, in whatever script, written in the digits of one numbering
/// system; a field that reads Latin digits and shows native ones runs one to latin before its
/// mask and one to its own system after.
class DigitsInputFormatter : public TextInputFormatter {
 public:
  explicit DigitsInputFormatter(NumberingSystem system) : m_system(system) {}

  /// text with each digit, of any script in the basic plane, in the system's digits.
  QString apply(QStringView text) const;

  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                    const TextEditingValue& newValue) const override;

 private:
  NumberingSystem m_system;
};

/// Fits typed text to a mask of literal characters and one-character placeholders. Each
/// placeholder of the translation table takes one typed character that its pattern matches
/// and drops any other; a literal is inserted where the typing reaches it (or kept when typed).
class MaskFormatter : public TextInputFormatter {
 public:
  using Translation = std::map<QChar, QRegularExpression>;

  /// The usual table: "0" takes one digit.
  static Translation digitTranslation();

  MaskFormatter(QString mask, Translation translation);

  const QString& mask() const { return m_mask; }
  /// `text` walked against the mask; `caret` (an index into text) is carried to the result.
  TextEditingValue apply(const QString& text, int caret) const;

  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                    const TextEditingValue& newValue) const override;

 private:
  QString m_mask;
  Translation m_translation;
};

}  // namespace meridale
