/*
 * Builds the sheet from top to bottom (heading, wheel, two typed fields, buttons) and keeps the
 * wheel and the fields in step through m_selected. A turn of the wheel arrives in onWheel, which
 * copies it into m_selected and rewrites both fields. A typed text arrives in onDateEdited or
 * onTimeEdited, which wait for its full length, read it, store it in m_selected and turn the
 * wheel. Since DateTimeWheel::setValue reports nothing, typing does not come back through onWheel.
 * Closing with OK hands over m_selected as it stands at that moment.
 */
#include "app/ui/date_time_picker/vell_date_time_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/date_time_picker/date_time_wheel.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/formatted_input/day_period_input_formatter.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/kit/platform_spacing.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

// In the date mask 0 is a slot for a digit; in the time mask 1, 2, 3, 4, a and b are keys of
// timeTranslation, not literal characters. The colon, space and slashes stand for themselves. The
// lengths below must match the masks, because the edit handlers use them to tell a finished text
// from a partial one.
const char* const kDateMask = "00/00/0000";
const char* const kTimeMask = "12:34 ab";
constexpr int kDateLength = 10;
constexpr int kTimeLength = 8;

// Checks each character by itself, so it can't judge the hour as a whole: 19 passes slots 1 and 2
// and is left for readTime to refuse. Slot 3 stops at 5, which keeps minutes within 00 to 59.
MaskFormatter::Translation timeTranslation() {
  return {{u'1', QRegularExpression("([0-1])")}, {u'2', QRegularExpression("[0-9]")},
          {u'3', QRegularExpression("[0-5]")},   {u'4', QRegularExpression("[0-9]")},
          {u'a', QRegularExpression("[aAPp]")},  {u'b', QRegularExpression("[m|M]")}};
}

// Each single arg call fills the lowest marker still open, so the order of the chain matters: the
// first call takes %1 to %3, then come radius %4, vertical padding %5, horizontal padding %6 and
// the focused border %7. HexArgb keeps the alpha of the theme's colours.
QString fieldStyle(const AppTheme& theme, bool marked) {
  const auto& f = theme.textField;
  const QColor border = marked ? f.errorBorder : f.enabledBorder;
  const QColor focused = marked ? f.errorBorder : f.focusedBorder;
  return QStringLiteral(
             "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
             " padding: %5px %6px; }"
             "QLineEdit:focus { border: 1px solid %7; }")
      .arg(f.fill.name(QColor::HexArgb), theme.colors.onSurface.name(QColor::HexArgb),
           border.name(QColor::HexArgb))
      .arg(f.radius)
      .arg(f.paddingV)
      .arg(f.paddingH)
      .arg(focused.name(QColor::HexArgb));
}

}  // namespace

VellDateTimePicker::VellDateTimePicker(CivilTime initialDateTime, Box& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_selected(initialDateTime) {
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  const AppTheme& theme = ThemeProvider::themeOf(parent ? parent : this);
  // The widgets below are made without a parent; they become children of the picker, and are owned
  // by it, once their row is added to this layout.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* heading = new QHBoxLayout;
  heading->setContentsMargins(16, 8, 8, 8);
  heading->setSpacing(8);
  heading->addWidget(new KitIcon(QStringLiteral("schedule"), 20, theme.badge));
  auto* title = new QLabel(texts.entityUiPickATime());
  title->setFont(theme.titleMedium.font(theme.fontFamily));
  QPalette titlePalette = title->palette();
  titlePalette.setColor(QPalette::WindowText, theme.colors.onSurface);
  title->setPalette(titlePalette);
  heading->addWidget(title, 1);
  SecondaryButton::Options closeOptions;
  closeOptions.onPressed = [this] { ModalEntry::closeFrom(this, {}); };
  closeOptions.hapticFeedback = false;
  closeOptions.icon = QStringLiteral("close");
  closeOptions.iconOnlySize = QSize(40, 40);
  closeOptions.tooltip = texts.entityUiDismiss();
  auto* close = new SecondaryButton(std::move(closeOptions));
  m_closeButton = close;
  heading->addWidget(close);
  column->addLayout(heading);

  column->addSpacing(6);
  // The clock setting is read once per opening, so the wheel shows the form in effect now.
  const AppDateFormat format = AppDateFormat::of(parent ? parent : this, m_settings);
  // Must be set before makeField and refillFields run, as both use it to show digits.
  m_digits = format.numberingSystem();
  m_wheel = new DateTimeWheel(m_selected, format);
  m_wheel->setFixedHeight(216);
  connect(m_wheel, &DateTimeWheel::valueChanged, this, &VellDateTimePicker::onWheel);
  column->addWidget(m_wheel);

  auto* fields = new QHBoxLayout;
  fields->setContentsMargins(16, 16, 16, 16);
  fields->setSpacing(16);
  fields->addStretch();
  m_dateField = makeField(texts.entityUiPickerDateHint(), QStringLiteral("00/00/0000"), {},
                          kDateMask, MaskFormatter::digitTranslation());
  // The hint shows the language's own day periods: they are taken as well as AM and PM.
  const auto [am, pm] = format.dayPeriodNames();
  // The day-period formatter runs before the uppercase one, and both run before the mask, whose
  // last two slots take only single letters.
  m_timeField = makeField(texts.entityUiPickerTimeHint(), QStringLiteral("00:00 AM"),
                          {std::make_shared<DayPeriodInputFormatter>(am, pm),
                           std::make_shared<UppercaseInputFormatter>()},
                          kTimeMask, timeTranslation());
  m_dateField->setAccessibleName(texts.entityUiPickerDateField());
  m_timeField->setAccessibleName(texts.entityUiPickerTimeField());
  connect(m_dateField, &FormattedLineEdit::formattedTextEdited, this,
          &VellDateTimePicker::onDateEdited);
  connect(m_timeField, &FormattedLineEdit::formattedTextEdited, this,
          &VellDateTimePicker::onTimeEdited);
  // Return in the date field moves on to the time even when the date is incomplete; qOverload
  // picks the setFocus without arguments.
  connect(m_dateField, &QLineEdit::returnPressed, m_timeField, qOverload<>(&QWidget::setFocus));
  fields->addWidget(m_dateField);
  fields->addWidget(m_timeField);
  fields->addStretch();
  column->addLayout(fields);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(24, 16, 24, 16);
  buttons->setSpacing(8);
  SecondaryButton::Options cancelOptions;
  cancelOptions.onPressed = [this] { ModalEntry::closeFrom(this, {}); };
  cancelOptions.label = texts.commonCancelAction();
  cancelOptions.fillWidth = true;
  auto* cancel = new SecondaryButton(std::move(cancelOptions));
  m_cancelButton = cancel;
  PrimaryButton::Options okOptions;
  // Reads m_selected when pressed, not when the button is made, so later edits are included.
  okOptions.onPressed = [this] { ModalEntry::closeFrom(this, QVariant::fromValue(m_selected)); };
  okOptions.label = texts.entityUiOk();
  okOptions.fillWidth = true;
  m_okButton = new PrimaryButton(std::move(okOptions));
  buttons->addWidget(cancel, 1);
  buttons->addWidget(m_okButton, 1);
  column->addLayout(buttons);
  PlatformSpacing::add(column, {.mobile = 16, .macos = 16, .desktop = {}});
  // Comes last because it writes to both fields, which must exist by now.
  refillFields();
}

FormattedLineEdit* VellDateTimePicker::makeField(
    const QString& hint, const QString& widest,
    std::vector<std::shared_ptr<const TextInputFormatter>> letters, const QString& mask,
    std::map<QChar, QRegularExpression> table) {
  const bool digitsOnly = letters.empty();
  // The mask and the reader take Latin digits; the field shows the language's own, as the wheel
  // does, and takes either kind typed.
  std::vector<std::shared_ptr<const TextInputFormatter>> formatters;
  // Latin digits come first because the mask's patterns such as [0-9] match only those; the last
  // formatter turns the accepted text back into the language's digits.
  formatters.push_back(std::make_shared<DigitsInputFormatter>(NumberingSystem::latin));
  for (auto& formatter : letters) formatters.push_back(std::move(formatter));
  formatters.push_back(std::make_shared<MaskFormatter>(mask, std::move(table)));
  formatters.push_back(std::make_shared<DigitsInputFormatter>(m_digits));
  auto* field = new FormattedLineEdit(std::move(formatters));
  const AppTheme& theme = ThemeProvider::themeOf(parentWidget() ? parentWidget() : this);
  QFont font(theme.fontFamily);
  font.setPixelSize(int(theme.hint.size));
  field->setFont(font);
  field->setAlignment(Qt::AlignCenter);
  field->setPlaceholderText(hint);
  QPalette palette = field->palette();
  palette.setColor(QPalette::PlaceholderText, theme.hint.color);
  field->setPalette(palette);
  field->setStyleSheet(fieldStyle(theme, false));
  // As wide as its content: the wider of the hint (spaced by 1) and a full text.
  QFont hintFont = font;
  hintFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  // Measured in the digits that will be shown, since their widths can differ from Latin ones. The
  // fixed width then adds the padding of both sides and 8 px.
  const int content = std::max(QFontMetrics(hintFont).horizontalAdvance(hint),
                               QFontMetrics(font).horizontalAdvance(mapDigits(widest, m_digits)));
  field->setFixedWidth(content + int(2 * theme.textField.paddingH) + 8);
  // Only the hint is spaced out; typed text keeps the font's own spacing.
  const auto spaceHint = [field, font, hintFont](const QString& text) {
    field->setFont(text.isEmpty() ? hintFont : font);
  };
  connect(field, &QLineEdit::textChanged, field, spaceHint);
  // textChanged has not fired yet, so the empty field needs this first call to get the spaced
  // font.
  spaceHint(field->text());
  field->setInputMethodHints(digitsOnly ? Qt::ImhDigitsOnly : Qt::ImhPreferUppercase);
  return field;
}

// Defined here because the header only declares PrimaryButton, and the conversion to
// QAbstractButton needs its full type.
QAbstractButton* VellDateTimePicker::okButton() const { return m_okButton; }

QString VellDateTimePicker::dateText(const CivilTime& value) {
  return AppDateFormat::numericDateInput().format(value);
}

QString VellDateTimePicker::timeText(const CivilTime& value) {
  return AppDateFormat::timeInput().format(value);
}

std::optional<CivilTime> VellDateTimePicker::readDate(const QString& shown) {
  // Needed for the comparison below as well as for the parser: dateText gives Latin digits, so a
  // text in other digits would never equal it.
  const QString text = DigitsInputFormatter(NumberingSystem::latin).apply(shown);
  const auto parsed = AppDateFormat::numericDateInput().parse(text);
  if (!parsed || parsed->year < DateTimeWheel::kFirstYear ||
      parsed->year > DateTimeWheel::kLastYear)
    return std::nullopt;
  // The reader is strict already; a round trip also refuses what it would roll over.
  if (dateText(*parsed) != text) return std::nullopt;
  return parsed;
}

// Uses the same round trip as readDate. 12:05 AM comes back as hour 0 and 01:30 PM as hour 13;
// only the hour and minute of the result are meant to be used.
std::optional<CivilTime> VellDateTimePicker::readTime(const QString& shown) {
  const QString text = DigitsInputFormatter(NumberingSystem::latin).apply(shown);
  const auto parsed = AppDateFormat::timeInput().parse(text);
  if (!parsed || timeText(*parsed) != text) return std::nullopt;
  return parsed;
}

// The mark lives on the field as a dynamic property. A field that was never marked has none, which
// reads as false and agrees with the unmarked style makeField gives it.
bool VellDateTimePicker::isMarked(const FormattedLineEdit* field) const {
  return field->property("marked").toBool();
}

void VellDateTimePicker::setMarked(FormattedLineEdit* field, bool marked) {
  // Called on every edit, so an unchanged mark returns before the style sheet is set again.
  if (isMarked(field) == marked) return;
  field->setProperty("marked", marked);
  field->setStyleSheet(fieldStyle(ThemeProvider::themeOf(this), marked));
}

// Both texts now come from m_selected, so a mark left by an earlier typed text no longer applies
// and is cleared.
void VellDateTimePicker::refillFields() {
  m_dateField->setTextIfDifferent(mapDigits(dateText(m_selected), m_digits));
  m_timeField->setTextIfDifferent(mapDigits(timeText(m_selected), m_digits));
  setMarked(m_dateField, false);
  setMarked(m_timeField, false);
}

// Copies only what the wheel's columns can change; the seconds of m_selected stay as they were.
void VellDateTimePicker::onWheel(const CivilTime& value) {
  m_selected.year = value.year;
  m_selected.month = value.month;
  m_selected.day = value.day;
  m_selected.hour = value.hour;
  m_selected.minute = value.minute;
  refillFields();
}

void VellDateTimePicker::onDateEdited(const QString& text) {
  setMarked(m_dateField, false);
  // A partial text is neither read nor marked, and m_selected keeps its earlier day.
  if (text.size() != kDateLength) return;
  // Focus moves on as soon as the text is complete, before it is read, so a refused date moves it
  // too.
  m_timeField->setFocus();
  const auto day = readDate(text);
  // m_selected is left untouched here, so the wheel and OK stay with the last day that could be
  // read.
  if (!day) return setMarked(m_dateField, true);
  m_selected.year = day->year;
  m_selected.month = day->month;
  m_selected.day = day->day;
  // The fields are not refilled, so the typed text stays as the user left it.
  m_wheel->setValue(m_selected);
}

// Works as onDateEdited does, with focus going on to OK. Only hour and minute are taken, because
// readTime knows nothing of the day.
void VellDateTimePicker::onTimeEdited(const QString& text) {
  setMarked(m_timeField, false);
  if (text.size() != kTimeLength) return;
  m_okButton->setFocus();
  const auto time = readTime(text);
  if (!time) return setMarked(m_timeField, true);
  m_selected.hour = time->hour;
  m_selected.minute = time->minute;
  m_wheel->setValue(m_selected);
}

}  // namespace meridale
