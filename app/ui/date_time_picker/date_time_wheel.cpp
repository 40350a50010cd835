/*
 * Draws a picker with columns for date, hour, minute and, in the 12-hour clock, day period, which
 * the user turns by dragging or with the wheel. One CivilTime holds the whole choice: indexOf()
 * reads a column's row from it and withIndex() puts a row back. Both kinds of input go through
 * step(), which wraps or limits the row, stores the new value and emits valueChanged. setValue()
 * replaces the value from outside and emits nothing. Painting and hit testing share columnRect(),
 * so a press finds the column drawn there.
 */
#include "app/ui/date_time_picker/date_time_wheel.h"

#include <QDate>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/l10n/app_number_format.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr int kVisibleRows = 7;
constexpr double kFontSize = 20;
constexpr double kBandRadius = 8;
constexpr double kBandInset = 8;
constexpr double kColumnGap = 4;

QDate dateOf(const CivilTime& value) { return QDate(value.year, value.month, value.day); }

qint64 firstDay() { return QDate(DateTimeWheel::kFirstYear, 1, 1).toJulianDay(); }

// A wall time as the formatter takes it: the fields at offset 0.
ZonedTime atWallClock(const CivilTime& fields) {
  // Offset 0 makes the instant equal to the local milliseconds, so the formatter shows these
  // fields as they are, with no zone shifting them.
  return ZonedTime{fields.toLocalMs(), fields, ZonePeriod{}};
}

// Brings a year out of range to the nearest day the date column has, 1 January of the first year
// or 31 December of the last. The time of day is kept. Without this, indexOf() would give a row
// outside the column.
CivilTime clamped(CivilTime value) {
  if (value.year < DateTimeWheel::kFirstYear) {
    value.year = DateTimeWheel::kFirstYear;
    value.month = value.day = 1;
  } else if (value.year > DateTimeWheel::kLastYear) {
    value.year = DateTimeWheel::kLastYear;
    value.month = 12;
    value.day = 31;
  }
  return value;
}

}  // namespace

DateTimeWheel::DateTimeWheel(CivilTime value, AppDateFormat format, QWidget* parent)
    : QWidget(parent), m_value(clamped(value)), m_format(std::move(format)) {
  setCursor(Qt::OpenHandCursor);
}

void DateTimeWheel::setValue(const CivilTime& value) {
  const CivilTime next = clamped(value);
  // An equal value leaves a running drag alone; a different one ends it, since the drag counts its
  // rows from the old value.
  if (next == m_value) return;
  m_value = next;
  m_drag.reset();
  update();
}

std::vector<DateTimeWheel::Column> DateTimeWheel::columns() const {
  if (uses24HourFormat()) return {Column::date, Column::hour, Column::minute};
  return {Column::date, Column::hour, Column::minute, Column::dayPeriod};
}

int DateTimeWheel::rowCount(Column column) const {
  switch (column) {
    case Column::date:
      return int(QDate(kLastYear, 12, 31).toJulianDay() - firstDay() + 1);
    case Column::hour:
      return uses24HourFormat() ? 24 : 12;
    case Column::minute:
      return 60;
    case Column::dayPeriod:
      return 2;
  }
  return 0;
}

int DateTimeWheel::indexOf(Column column, const CivilTime& value) const {
  switch (column) {
    case Column::date:
      // Row 0 is 1 January of the first year, and each row is one day.
      return int(dateOf(value).toJulianDay() - firstDay());
    case Column::hour:
      // In the 12-hour clock midnight and noon both sit at row 0, and 15:00 sits at row 3.
      return uses24HourFormat() ? value.hour : value.hour % 12;
    case Column::minute:
      return value.minute;
    case Column::dayPeriod:
      return value.hour >= 12 ? 1 : 0;
  }
  return 0;
}

CivilTime DateTimeWheel::withIndex(Column column, int index, const CivilTime& from) const {
  CivilTime next = from;
  switch (column) {
    case Column::date: {
      const QDate date = QDate::fromJulianDay(firstDay() + index);
      next.year = date.year();
      next.month = date.month();
      next.day = date.day();
      break;
    }
    case Column::hour:
      // The row replaces the hour within the same half of the day: row 3 with a value of 21:00
      // gives 15:00. Turning past 11 therefore goes back to 12 without touching the day period.
      next.hour = uses24HourFormat() ? index : index + (from.hour >= 12 ? 12 : 0);
      break;
    case Column::minute:
      next.minute = index;
      break;
    case Column::dayPeriod:
      // Keeps the hour within its half: 15:00 becomes 3:00 at row 0 and stays 15:00 at row 1.
      next.hour = from.hour % 12 + 12 * index;
      break;
  }
  return next;
}

QString DateTimeWheel::label(Column column, int index) const {
  // The row is applied to the current value and the result is formatted, so a label agrees with
  // what choosing it would store. Row 0 of the 12-hour column gives hour 0 or 12 and is written as
  // 12.
  const CivilTime at = withIndex(column, index, m_value);
  switch (column) {
    case Column::date:
      return m_format.weekdayMonthDay(atWallClock(at));
    case Column::hour:
      return uses24HourFormat() ? digits().paddedInteger(at.hour)
                                : digits().integer(at.hour % 12 == 0 ? 12 : at.hour % 12);
    case Column::minute:
      return digits().paddedInteger(at.minute);
    case Column::dayPeriod:
      return m_format.dayPeriodSuffix(atWallClock(at)).trimmed();
  }
  return {};
}

AppNumberFormat DateTimeWheel::digits() const {
  return AppNumberFormat(m_format.localeTag(), m_format.numberingSystem());
}

QString DateTimeWheel::selectedLabel(Column column) const {
  return label(column, indexOf(column, m_value));
}

QFont DateTimeWheel::labelFont() const {
  QFont font(ThemeProvider::themeOf(this).fontFamily);
  font.setPixelSize(int(kFontSize));
  return font;
}

double DateTimeWheel::widestDateLabel() const {
  // Measured on the first call and then kept, as it formats 84 dates and columnWidth() asks for it
  // several times in one paint.
  if (!m_widestDateLabel) {
    const QFontMetricsF metrics(labelFont());
    double widest = 0;
    // Every month with two-digit days on every weekday: the longest names meet in one label.
    CivilTime at{.year = 2026};
    for (at.month = 1; at.month <= 12; ++at.month)
      for (at.day = 22; at.day <= 28; ++at.day)
        widest = std::max(widest, metrics.horizontalAdvance(m_format.weekdayMonthDay(atWallClock(at))));
    m_widestDateLabel = widest;
  }
  return *m_widestDateLabel;
}

double DateTimeWheel::columnWidth(Column column) const {
  if (column != Column::date) return 56;
  // As wide as its longest label (Arabic day names run long), within what the others leave.
  double others = 0;
  for (Column c : columns())
    if (c != Column::date) others += columnWidth(c) + kColumnGap;
  // At a width of 360 the 24-hour clock leaves 360 - 16 - 120 = 224 for the date, and the 12-hour
  // clock 164. The floor of 150 also keeps the upper bound from falling below the lower one, which
  // std::clamp does not allow.
  const double room = std::max(150.0, width() - 2 * kBandInset - others);
  return std::clamp(widestDateLabel() + 8, 150.0, room);
}

QRectF DateTimeWheel::columnRect(Column column) const {
  const auto shown = columns();
  // Starts one gap below zero because the loop adds a gap after the last column too. Widths of
  // 150, 56 and 56 total 270, so in 360 the first column starts at 45.
  double total = -kColumnGap;
  for (Column c : shown) total += columnWidth(c) + kColumnGap;
  double x = (width() - total) / 2;
  for (Column c : shown) {
    if (c == column) return QRectF(x, 0, columnWidth(c), height());
    x += columnWidth(c) + kColumnGap;
  }
  return {};
}

std::optional<DateTimeWheel::Column> DateTimeWheel::columnAt(double x) const {
  for (Column c : columns()) {
    // Each column takes half the gap on either side, so neighbours meet with no dead strip between
    // them. The right edge belongs to the next column.
    const QRectF r = columnRect(c).adjusted(-kColumnGap / 2, 0, kColumnGap / 2, 0);
    if (x >= r.left() && x < r.right()) return c;
  }
  return std::nullopt;
}

// Moves one column to a row and leaves the others as they are: minute row 60 wraps to 0 without
// advancing the hour, and -1 becomes (-1 + 60) % 60 = 59. The signal is sent only when the value
// really changed, so pushing against the first or last day stays silent.
void DateTimeWheel::step(Column column, int index) {
  const int last = rowCount(column) - 1;
  // Minutes and hours go round; days and the day period stop at their ends.
  if (column == Column::minute || column == Column::hour)
    index = ((index % (last + 1)) + last + 1) % (last + 1);
  else
    index = std::clamp(index, 0, last);
  const CivilTime next = withIndex(column, index, m_value);
  update();
  if (next == m_value) return;
  m_value = next;
  emit valueChanged(m_value);
}

QSize DateTimeWheel::sizeHint() const { return {360, 216}; }

void DateTimeWheel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const QColor text = theme.colors.onSurface;
  const double centreY = height() / 2.0;

  const QRectF band(kBandInset, centreY - kRowHeight / 2, width() - 2 * kBandInset, kRowHeight);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(text, 0.08));
  painter.drawRoundedRect(band, kBandRadius, kBandRadius);

  painter.setFont(labelFont());
  for (Column column : columns()) {
    const QRectF area = columnRect(column);
    const int selected = indexOf(column, m_value);
    const double offset = m_drag && m_drag->column == column ? m_drag->offsetRows : 0;
    const bool wraps = column == Column::minute || column == Column::hour;
    const int count = rowCount(column);
    // Covers rows -4 to 4, one more at each end than the seven visible ones, so that a row sliding
    // in during a drag is already drawn.
    for (int k = -kVisibleRows / 2 - 1; k <= kVisibleRows / 2 + 1; ++k) {
      int index = selected + k;
      if (wraps)
        index = ((index % count) + count) % count;
      else if (index < 0 || index >= count)
        continue;
      const double rows = k - offset;
      const double y = centreY + rows * kRowHeight;
      // Rows fade and flatten towards the wheel's edges, as on a drum.
      const double away = std::min(1.0, std::abs(rows) / (kVisibleRows / 2.0 + 0.5));
      // The centre row is opaque, a row two away has an opacity of 0.625, and from four rows on it
      // stays at 0.25.
      painter.setOpacity(1.0 - 0.75 * away);
      painter.setPen(text);
      const QRectF row(area.left(), y - kRowHeight / 2, area.width(), kRowHeight);
      const Qt::Alignment align = column == Column::date ? Qt::AlignRight : Qt::AlignHCenter;
      painter.drawText(row.adjusted(4, 0, -4, 0), align | Qt::AlignVCenter, label(column, index));
    }
  }
}

void DateTimeWheel::mousePressEvent(QMouseEvent* event) {
  const auto column = columnAt(event->position().x());
  if (event->button() != Qt::LeftButton || !column) return QWidget::mousePressEvent(event);
  // The row at the press is remembered, and moves count from it instead of adding up small steps,
  // so rounding does not build up and dragging back restores the row.
  m_drag = Drag{*column, event->position().y(), indexOf(*column, m_value)};
  setCursor(Qt::ClosedHandCursor);
  event->accept();
}

void DateTimeWheel::mouseMoveEvent(QMouseEvent* event) {
  if (!m_drag) return QWidget::mouseMoveEvent(event);
  // Dragging up by 1.7 rows selects the row two further on and leaves an offset of -0.3.
  // paintEvent() subtracts it, so the new row lies 0.3 of a row below the centre and the content
  // follows the pointer. At the next half row the selection moves on.
  const double rows = (m_drag->pressY - event->position().y()) / kRowHeight;
  const int whole = int(std::lround(rows));
  m_drag->offsetRows = rows - whole;
  const Column column = m_drag->column;
  const int target = m_drag->pressIndex + whole;
  if (target != indexOf(column, m_value)) step(column, target);
  update();
}

void DateTimeWheel::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_drag) return QWidget::mouseReleaseEvent(event);
  // Snaps to the row nearest to where the drag let go.
  m_drag.reset();
  setCursor(Qt::OpenHandCursor);
  update();
}

void DateTimeWheel::wheelEvent(QWheelEvent* event) {
  const auto column = columnAt(event->position().x());
  if (!column) return QWidget::wheelEvent(event);
  const QPoint pixels = event->pixelDelta();
  // Trackpads report pixels, mouse wheels 120ths of a notch; one notch is one row.
  m_wheelRemainder += pixels.isNull() ? -event->angleDelta().y() / 120.0 : -pixels.y() / kRowHeight;
  // Whole rows are taken and the fraction is kept for the next event: two trackpad moves of 0.6
  // rows give no step, then one, with 0.2 left over. The cast cuts towards zero, so both
  // directions behave alike.
  const int whole = int(m_wheelRemainder);
  m_wheelRemainder -= whole;
  // Goes row by row, so valueChanged is sent for each row passed, and the index is read again
  // because step() may have wrapped or stopped it.
  for (int i = 0; i != whole; i += whole > 0 ? 1 : -1)
    step(*column, indexOf(*column, m_value) + (whole > 0 ? 1 : -1));
  event->accept();
}

}  // namespace meridale
