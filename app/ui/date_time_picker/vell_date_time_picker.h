#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "app/l10n/numbering_system.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/zones/civil_time.h"

class QAbstractButton;

namespace meridale {

class DateTimeWheel;
class FormattedLineEdit;
class PrimaryButton;
class TextInputFormatter;

/// The content of the pick-a-time sheet: a date-and-time wheel and a typed date and time that
/// stay in step. OK closes the sheet with the edited wall-clock time; the close button and
/// Cancel close it with nothing.
class VellDateTimePicker : public QWidget {
  Q_OBJECT
 public:
  /// Starts on the wall-clock fields of `initialDateTime`. `settings` is the open "settings" box.
  /// Texts, theme and the clock setting are read from `parent` as it is made; the sheet takes
  /// the picker over afterwards.
  VellDateTimePicker(CivilTime initialDateTime, Box& settings, QWidget* parent = nullptr);

  /// The wall-clock time being edited; OK returns it.
  const CivilTime& selectedDateTime() const { return m_selected; }

  DateTimeWheel* wheel() const { return m_wheel; }
  FormattedLineEdit* dateField() const { return m_dateField; }
  FormattedLineEdit* timeField() const { return m_timeField; }
  QAbstractButton* closeButton() const { return m_closeButton; }
  QAbstractButton* cancelButton() const { return m_cancelButton; }
  QAbstractButton* okButton() const;
  /// Whether a field holds a complete text that names no time the wheel can show.
  bool isMarked(const FormattedLineEdit* field) const;

  /// The typed forms: "dd/MM/yyyy" and "hh:mm a" in Latin digits, whatever the clock setting.
  /// The fields show them in the language's digits.
  static QString dateText(const CivilTime& value);
  static QString timeText(const CivilTime& value);
  /// The day of a complete date text in any digits, or none for a day that does not exist or lies
  /// outside the wheel's years.
  static std::optional<CivilTime> readDate(const QString& text);
  /// The hour (0 to 23) and minute of a complete time text in any digits, or none when it cannot be
  /// read.
  static std::optional<CivilTime> readTime(const QString& text);

 private:
  // `letters` rewrite the typed letters before the mask; a field without any takes digits.
  FormattedLineEdit* makeField(const QString& hint, const QString& widest,
                               std::vector<std::shared_ptr<const TextInputFormatter>> letters,
                               const QString& mask, std::map<QChar, QRegularExpression> table);
  void onWheel(const CivilTime& value);
  void onDateEdited(const QString& text);
  void onTimeEdited(const QString& text);
  void setMarked(FormattedLineEdit* field, bool marked);
  void refillFields();

  SettingsBox m_settings;
  CivilTime m_selected;
  NumberingSystem m_digits = NumberingSystem::latin;
  DateTimeWheel* m_wheel = nullptr;
  FormattedLineEdit* m_dateField = nullptr;
  FormattedLineEdit* m_timeField = nullptr;
  QAbstractButton* m_closeButton = nullptr;
  QAbstractButton* m_cancelButton = nullptr;
  PrimaryButton* m_okButton = nullptr;
};

}  // namespace meridale
