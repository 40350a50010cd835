#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_number_format.h"
#include "packages/zones/civil_time.h"

namespace meridale {

/// A date-and-time wheel: painted columns of the day, the hour, the minute and, in the 12-hour
/// form, the day period, each scrolled by dragging or the mouse wheel and snapping to a row.
/// Every step reports the new value; setting a value from code reports nothing.
class DateTimeWheel : public QWidget {
  Q_OBJECT
 public:
  enum class Column { date, hour, minute, dayPeriod };

  static constexpr int kFirstYear = 1900;
  static constexpr int kLastYear = 2100;
  static constexpr double kRowHeight = 32;

  /// Labels come from `format` (its digits and day periods); `format.use24HourFormat()` picks
  /// the form. Seconds of `value` are kept as they are.
  DateTimeWheel(CivilTime value, AppDateFormat format, QWidget* parent = nullptr);

  CivilTime value() const { return m_value; }
  /// Turns the wheel to `value`, clamped to the wheel's years, without reporting it.
  void setValue(const CivilTime& value);
  bool uses24HourFormat() const { return m_format.use24HourFormat(); }

  /// The columns shown, in order from the start edge.
  std::vector<Column> columns() const;
  /// The area of a column, for pointing at it.
  QRectF columnRect(Column column) const;
  /// The label of a column's selected row.
  QString selectedLabel(Column column) const;

  QSize sizeHint() const override;

 signals:
  void valueChanged(const meridale::CivilTime& value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int rowCount(Column column) const;
  int indexOf(Column column, const CivilTime& value) const;
  CivilTime withIndex(Column column, int index, const CivilTime& from) const;
  QString label(Column column, int index) const;
  AppNumberFormat digits() const;
  double columnWidth(Column column) const;
  // The widest day label of the wheel's language, measured once.
  double widestDateLabel() const;
  QFont labelFont() const;
  std::optional<Column> columnAt(double x) const;
  // Moves a column to a row, reporting when the value changes.
  void step(Column column, int index);

  CivilTime m_value;
  AppDateFormat m_format;
  struct Drag {
    Column column;
    double pressY;
    int pressIndex;
    double offsetRows = 0;  // the unsnapped part shown while dragging
  };
  std::optional<Drag> m_drag;
  double m_wheelRemainder = 0;
  mutable std::optional<double> m_widestDateLabel;
};

}  // namespace meridale
