/*
 * Lays out a read-only sheet for one reminder: header, title, optional note, a box of label and
 * value rows, and a dismiss button. All text is set once in the constructor from the reminder and
 * the clock passed in, so nothing refreshes while the sheet is open. The two time rows show the
 * same instant in two zones, and both buttons close the sheet without a result.
 */
#include "app/ui/reminders/reminder_details_bottom_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

constexpr QMargins kDetailsPadding(20, 20, 20, 20);
constexpr int kHeaderIconSize = 22;
constexpr int kHeaderIconGap = 8;
constexpr int kDetailsCloseSize = 40;
constexpr int kHeaderGap = 12;
constexpr int kTitleSize = 20;
constexpr int kNoteGap = 6;
constexpr int kNoteSize = 15;
constexpr int kBoxGap = 16;
constexpr int kBoxRadius = 16;
constexpr QMargins kBoxPadding(16, 14, 16, 14);
constexpr int kDetailRowGap = 8;
constexpr int kRowLabelSize = 13;
constexpr int kRowValueSize = 14;
constexpr int kRowInnerGap = 12;
constexpr int kDismissGap = 20;

// Makes a wrapping label with a line height given as a factor: 1.2 becomes "line-height:120%". The
// text is filled in by the last arg() call, so a "%1" typed by the user is not taken for a place
// marker. Escaping comes before the newline replacement, otherwise the inserted break tags would
// be escaped too and show up as text.
QLabel* detailsText(const QString& text, QFont font, QColor color, double lineHeight) {
  // Rich text carries the line height; the text itself is escaped.
  auto* label = new QLabel(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                               .arg(int(lineHeight * 100))
                               .arg(text.toHtmlEscaped().replace('\n', "<br>")));
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// The rounded box of the rows, filled with the surface colour at half strength.
class DetailsBox : public QWidget {
 public:
  explicit DetailsBox(QColor fill) : m_fill(fill) { setObjectName("DetailsBox"); }

 protected:
  // Without NoPen the painter would draw an outline around the box in its default pen.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
  }

 private:
  QColor m_fill;
};

// One line of the box: the label at the start, the value filling the rest, aligned to the end.
QWidget* detailsRow(const AppTheme& theme, const QString& label, const QString& value,
                    bool highlight) {
  auto* row = new QWidget;
  row->setObjectName("DetailsRow");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kRowInnerGap);
  QFont labelFont(theme.fontFamily);
  labelFont.setPixelSize(kRowLabelSize);
  QColor muted = theme.colors.onSurface;
  muted.setAlphaF(0.6f);
  auto* labelText = detailsText(label, labelFont, muted, 1.2);
  labelText->setObjectName("RowLabel");
  // The label stays on one line and keeps its own width, so a long value wraps in the remaining
  // space instead of squeezing the label.
  labelText->setWordWrap(false);
  layout->addWidget(labelText, 0, Qt::AlignTop);
  QFont valueFont(theme.fontFamily);
  valueFont.setPixelSize(kRowValueSize);
  valueFont.setWeight(QFont::Medium);
  auto* valueText =
      detailsText(value, valueFont, highlight ? theme.badge : theme.colors.onSurface, 1.2);
  valueText->setObjectName("RowValue");
  valueText->setAlignment(Qt::AlignRight | Qt::AlignTop);
  layout->addWidget(valueText, 1, Qt::AlignTop);
  return row;
}

}  // namespace

// "America/Argentina/Buenos_Aires" gives "Buenos Aires". A name without a slash is kept whole,
// because lastIndexOf returns -1 and the cut then starts at 0.
QString ReminderDetailsBottomSheet::zoneLabel(const std::string& displayTimeZone) {
  if (!ZoneDatabase::current().find(displayTimeZone)) return QStringLiteral("UTC");
  const QString name = QString::fromStdString(displayTimeZone);
  return name.mid(name.lastIndexOf('/') + 1).replace('_', ' ');
}

// A lead time without minutes is worded as the moment itself and exactly 60 as one hour. Other
// values go into the minutes text as a number, so 5 is passed on as "5".
QString ReminderDetailsBottomSheet::leadTimeLabel(ReminderLeadTime leadTime,
                                                  const AppLocalizations& texts) {
  const std::optional<std::int64_t> lead = minutes(leadTime);
  if (!lead) return texts.servicesUiLeadAtTheMoment();
  if (*lead == 60) return texts.servicesUiLeadOneHourBefore();
  return texts.servicesUiLeadMinutesBefore(QString::number(*lead));
}

// The reminder is moved into the member first, so the body must read m_reminder and not the
// parameter. The context is used only here, for the theme and the texts.
ReminderDetailsBottomSheet::ReminderDetailsBottomSheet(QWidget* context, Reminder reminder,
                                                       Clock clock)
    : m_reminder(std::move(reminder)) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const ColorScheme& colors = theme.colors;
  const AppLocalizations& texts = AppLocalizations::of(context);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kDetailsPadding);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(0);
  header->addWidget(
      new KitIcon(QStringLiteral("notifications_active"), kHeaderIconSize, theme.badge));
  header->addSpacing(kHeaderIconGap);
  auto* heading = new QLabel(texts.servicesUiReminder());
  heading->setObjectName("DetailsHeading");
  heading->setFont(theme.titleMedium.font(theme.fontFamily));
  QPalette headingPalette = heading->palette();
  headingPalette.setColor(QPalette::WindowText, theme.titleMedium.color);
  heading->setPalette(headingPalette);
  header->addWidget(heading, 1);
  SecondaryButton::Options close;
  close.icon = QStringLiteral("close");
  close.iconOnlySize = QSize(kDetailsCloseSize, kDetailsCloseSize);
  close.hapticFeedback = false;
  close.onPressed = [this] { ModalEntry::closeFrom(this, {}); };
  auto* closeButton = new SecondaryButton(std::move(close));
  closeButton->setObjectName("DetailsClose");
  header->addWidget(closeButton);
  column->addLayout(header);
  column->addSpacing(kHeaderGap);

  QFont titleFont(theme.fontFamily);
  titleFont.setPixelSize(kTitleSize);
  titleFont.setWeight(QFont::DemiBold);
  auto* title =
      detailsText(QString::fromStdString(m_reminder.title), titleFont, colors.onSurface, 1.2);
  title->setObjectName("DetailsTitle");
  column->addWidget(title);

  // A missing note and an empty one are treated alike: the gap is left out together with the
  // label, so the box follows the title at its usual distance.
  if (m_reminder.note && !m_reminder.note->empty()) {
    column->addSpacing(kNoteGap);
    QFont noteFont(theme.fontFamily);
    noteFont.setPixelSize(kNoteSize);
    QColor noteColor = colors.onSurface;
    noteColor.setAlphaF(0.8f);
    auto* note = detailsText(QString::fromStdString(*m_reminder.note), noteFont, noteColor, 1.3);
    note->setObjectName("DetailsNote");
    column->addWidget(note);
  }

  column->addSpacing(kBoxGap);
  QColor boxFill = colors.surface;
  boxFill.setAlphaF(0.5f);
  auto* box = new DetailsBox(boxFill);
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(kBoxPadding);
  rows->setSpacing(kDetailRowGap);
  // Converts the reminder's target instant into the given zone and writes time and date from that
  // result, so the weekday may differ between the two rows. The zone is dereferenced without a
  // check, which is why callers must pass one that is set.
  const auto moment = [&](const ZonePtr& zone) {
    const ZonedTime at = zone->at(m_reminder.targetAtMs);
    return clock.format.time(at) + QStringLiteral(" · ") + clock.format.weekdayMonthDay(at);
  };
  rows->addWidget(detailsRow(theme,
                             texts.servicesUiInTimeZone(zoneLabel(m_reminder.displayTimeZone)),
                             moment(m_reminder.displayLocation()), false));
  rows->addWidget(detailsRow(theme, texts.servicesUiYourTime(),
                             moment(clock.yourZone ? clock.yourZone : ZoneDatabase::utc()), false));
  // No row is written for a missing lead time or for zero minutes, since the notification then has
  // no separate moment to tell. The row that does appear has its value in the badge colour.
  if (m_reminder.leadMinutes && *m_reminder.leadMinutes > 0) {
    rows->addWidget(detailsRow(theme, texts.servicesUiNotified(),
                               leadTimeLabel(m_reminder.leadTime(), texts), true));
  }
  rows->addWidget(detailsRow(
      theme, texts.servicesUiDelivery(),
      m_reminder.cloudEnabled ? texts.servicesUiAllDevices() : texts.servicesUiThisDeviceOnly(),
      false));
  column->addWidget(box);

  column->addSpacing(kDismissGap);
  // Does the same as the close button in the header: both close the enclosing entry with an empty
  // value.
  PrimaryButton::Options dismiss;
  dismiss.label = texts.entityUiDismiss();
  dismiss.fillWidth = true;
  dismiss.onPressed = [this] { ModalEntry::closeFrom(this, {}); };
  auto* dismissButton = new PrimaryButton(std::move(dismiss));
  dismissButton->setObjectName("DetailsDismiss");
  column->addWidget(dismissButton);
}

// The builder captures by reference, which works because the parameters live in this coroutine's
// frame until the awaited sheet is gone. It moves the reminder and the clock out, so it can supply
// only one sheet.
QCoro::Task<> ReminderDetailsBottomSheet::show(QWidget* context, Reminder reminder, Clock clock) {
  std::function<QWidget*()> build = [&] {
    return new ReminderDetailsBottomSheet(context, std::move(reminder), std::move(clock));
  };
  co_await showStupidBottomSheet(std::move(build), context);
}

}  // namespace meridale
