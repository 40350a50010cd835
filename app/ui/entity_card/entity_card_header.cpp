/*
 * Lays out and fills the top row of a card: a title block with avatar, texts and difference badge,
 * and an end slot that holds a clock, a handed-in view or an unknown-zone note. build() creates
 * the widgets unfilled; rebuild() fills them from the entity, the store and the theme, and leaves
 * labels and clock alone while their cached inputs are unchanged. A build() therefore has to be
 * followed by rebuild(), as in the constructor and setParams(). Input on the clock arrives through
 * eventFilter(), which starts pickTime(); that writes the chosen time to the store, from which the
 * next rebuild reads it.
 */
#include "app/ui/entity_card/entity_card_header.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/date_time_picker/vell_date_time_picker.h"
#include "app/ui/entity/entity_avatar.h"
#include "app/ui/entity_card/header_labels.h"
#include "app/ui/kit/animated_switcher.h"
#include "app/ui/kit/custom_skeleton.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "app/utils/day_fraction.h"
#include "app/utils/feedback.h"
#include "app/utils/time_difference.h"
#include "app/utils/wall_clock.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/hoverable.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

using entity_card::DifferenceBadge;
using entity_card::ElidedLabel;

namespace {

const QColor kSkeletonColor(0x42, 0x42, 0x42);
const QColor kAheadColor(0x00, 0xC8, 0x53);
const QColor kBehindColor(0xD5, 0x00, 0x00);
const QColor kSameColor(0x61, 0x61, 0x61);

// The badge and the picker both take the live time from here, so they work from the same clock.
std::int64_t nowMs() { return WallClock::environment().nowMsSinceEpoch(); }

QString text(const std::string& s) { return QString::fromStdString(s); }

// The title block passes its presses on to the card beneath (and so to the slider under it)
// and runs its own tap on a release that did not drag.
class TitleBlock : public QWidget {
 public:
  // May stay empty, as it does for a read-only header; the release handler checks it before the
  // call.
  std::function<void()> onTap;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    m_pressAt = event->position().toPoint();
    m_tapping = event->button() == Qt::LeftButton;
    event->ignore();
  }
  // The limit is a Manhattan length of 1: a move by (1, 0) still counts as a tap, one by (1, 1)
  // has length 2 and ends it. Moving back does not restore the tap, because only a new press sets
  // m_tapping.
  void mouseMoveEvent(QMouseEvent* event) override {
    // The slider beneath starts its drag at once: a press that moved is its drag, no tap.
    if ((event->position().toPoint() - m_pressAt).manhattanLength() > 1) m_tapping = false;
    event->ignore();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool tapped = m_tapping && event->button() == Qt::LeftButton &&
                        rect().contains(event->position().toPoint());
    m_tapping = false;
    if (onTap && tapped) onTap();
    // Ignored even after a tap, so that the widget beneath, which was passed the press, gets the
    // matching release too.
    event->ignore();
  }

 private:
  QPoint m_pressAt;
  bool m_tapping = false;
};

// Stands where the clock would when the zone cannot be resolved. The catalogue is read once
// the note is shown: a header may be built before it has a place under a localization scope.
class UnknownZoneNote : public QLabel {
 protected:
  void showEvent(QShowEvent* event) override {
    QLabel::showEvent(event);
    retranslate();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
  }

 private:
  // Without a scope above the widget the text stays as it was; the next show or language change
  // tries again.
  void retranslate() {
    if (LocalizationScope::find(this))
      setText(AppLocalizations::of(this).entityUiUnknownTimeZone());
  }
};

}  // namespace

EntityCardHeader::EntityCardHeader(Entity entity, EntityCardHeaderParams params,
                                   TimeControlsStore* store, Box& settings, QWidget* parent)
    : QWidget(parent),
      m_entity(std::move(entity)),
      m_params(std::move(params)),
      m_store(store),
      m_settings(settings),
      m_box(settings) {
  installKitButtonAccessibility();
  build();
  applyTappable();
  // The values read in the first function are thrown away; the reads themselves name what the
  // header depends on. The badge needs the custom time and the user's own location, the clock the
  // custom time and the focal location. A further store value used in rebuild() belongs in this
  // list as well.
  m_observer = new WidgetObserver(
      this,
      [this] {
        // The store is held by a QPointer and may be gone by the time this runs.
        if (!m_store) return;
        (void)m_store->customDateTime();
        (void)m_store->focalEntity();
        (void)m_store->myLocation();
        (void)m_store->focalLocation();
      },
      [this] { rebuild(); });
  rebuild();
}

EntityCardHeader::~EntityCardHeader() = default;

// A density given in the parameters replaces the theme's on both axes; the two are not mixed.
double EntityCardHeader::horizontalDensity() const {
  return m_params.visualDensity ? m_params.visualDensity->horizontal
                                : ThemeProvider::themeOf(this).horizontalDensity;
}

double EntityCardHeader::verticalDensity() const {
  return m_params.visualDensity ? m_params.visualDensity->vertical
                                : ThemeProvider::themeOf(this).verticalDensity;
}

// The caps keep a roomy density from enlarging the text without end, and the floor keeps the
// avatar visible in a tight one. With v = 0 the result is 10, 18, 11, 32 and radius 16; with v =
// -2 it is 9, 16, about 9.67, 26 and radius 14, since 16 - 4 = 12 falls below the floor.
EntityCardHeader::Sizes EntityCardHeader::sizes() const {
  const double v = verticalDensity();
  return {std::min(12.0, 10 + v / 2), std::min(20.0, 18 + v), std::min(11.0, 11 + v / 1.5),
          std::min(32.0, 32 + 3 * v), std::max(14.0, 16 + 2 * v)};
}

// Discards the whole row and creates it again for the current parameters. The new labels, badge
// and clock have no content until rebuild() runs.
void EntityCardHeader::build() {
  // A trailing view handed over again survives the old row.
  if (m_params.trailing) m_params.trailing->setParent(nullptr);
  // Qt refuses a second layout on a widget, so the old one has to go before the new row is made.
  // Deleting a layout does not delete its widgets, which is why the children are deleted
  // separately.
  delete layout();
  // Direct children only: deeper ones die with their parents, and listing them too would delete
  // them twice.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  m_titleBlock = nullptr;
  m_avatar = nullptr;
  m_locationLine = m_title = nullptr;
  // The new labels are empty, so the remembered inputs must not match, or rebuildTexts() would
  // skip filling them.
  m_textInputs.reset();
  m_badge = nullptr;
  m_badgeSkeleton = nullptr;
  m_trailing = nullptr;
  m_titleLine = m_endLine = nullptr;

  const Sizes size = sizes();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);

  if (m_params.clockOnly) {
    row->addStretch(1);
  } else {
    auto* block = new TitleBlock;
    // The function looks up m_params.onTap at the time of the tap, so setParams() can swap the
    // callback without a new build. A change of readOnly does need one, as it decides whether the
    // function is set at all.
    if (!m_params.readOnly)
      block->onTap = [this] {
        if (m_params.onTap) m_params.onTap();
      };
    m_titleBlock = block;
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* line = new QHBoxLayout(block);
    m_titleLine = line;
    line->setSpacing(10);
    m_avatar = new EntityAvatar(*m_entity, size.avatarRadius);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_locationLine = new ElidedLabel;
    m_title = new ElidedLabel;
    // Hands the stored areas to the two new labels. The badge does not exist yet at this point and
    // gets them where it is created.
    keepLabelsClear();
    column->addWidget(new CustomSkeleton(kSkeletonColor, m_locationLine));
    column->addSpacing(4);
    column->addWidget(new CustomSkeleton(kSkeletonColor, m_title));
    // Leaving the badge out for an unknown zone also matters later: rebuildTexts() dereferences
    // the entity's location only when there is a badge.
    if (!m_params.hideTimeDifference && m_entity->knowsZone()) {
      column->addSpacing(6);
      m_badge = new DifferenceBadge;
      m_badge->setKeepClearOf(this, m_clearOf);
      m_badgeSkeleton = new CustomSkeleton(kSkeletonColor, m_badge);
      column->addWidget(m_badgeSkeleton, 0, Qt::AlignLeading);
    }
    line->addLayout(column, 1);
    line->setAlignment(column, Qt::AlignVCenter);
    row->addWidget(block, 1, Qt::AlignTop);
  }

  auto* end = new QWidget;
  auto* endLayout = new QHBoxLayout(end);
  m_endLine = endLayout;
  // Has to come after both line layouts are stored, since it skips those that are null.
  applyEdgeInsets();
  m_end = new AnimatedSwitcher(AnimatedSwitcher::Transition::crossFade, kSwitchMs);
  m_end->setCurve(Curves::easeOutQuart());
  m_end->setAnimatesSize(true);
  endLayout->addWidget(m_end);
  row->addWidget(end, 0, Qt::AlignTop);
  if (m_params.trailing) {
    m_trailing = m_params.trailing;
    m_end->setCurrent(m_trailing, false);
  } else {
    m_end->setCurrent(makeClockHolder(), false);
  }
  // Layouts count only shown children, and a rebuilt row must have its height at once.
  if (isVisible())
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
  updateGeometry();
}

// Makes the widget for the end slot when there is no trailing view: the note for an unknown zone,
// otherwise a new clock inside a hover wrapper.
QWidget* EntityCardHeader::makeClockHolder() {
  if (!m_entity->knowsZone()) {
    // No time to show: the note stands where the clock would.
    m_clock = nullptr;
    // With the guard cleared clock() returns null, so rebuildClock() and eventFilter() leave the
    // clock alone.
    m_clockGuard = nullptr;
    m_unknownZone = new UnknownZoneNote;
    m_unknownZone->setObjectName("Unknown Time Zone");
    return m_unknownZone;
  }
  m_clock = new ClockWidget(m_box, {});
  m_clockGuard = m_clock;
  // The new clock starts with default parameters. If the old inputs were kept, rebuildClock()
  // could find them equal and never set it up.
  m_clockInputs.reset();
  m_clock->installEventFilter(this);
  // The picker opens from the keyboard too: Tab reaches the clock, Space or Enter opens it.
  m_clock->setFocusPolicy(picksTime() ? Qt::TabFocus : Qt::NoFocus);
  return new Hoverable(
      m_clock, [](bool, QWidget*) {}, picksTime() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void EntityCardHeader::setParams(Entity entity, EntityCardHeaderParams params,
                                 TimeControlsStore* store) {
  // Compares the values that decide which widgets build() creates, how they are wired, or how much
  // room they get. Title and callbacks are left out because they are read afresh when used. A new
  // field that build() depends on has to be added here.
  const bool sameLayout = entity == *m_entity && params.clockOnly == m_params.clockOnly &&
                          params.hideTimeDifference == m_params.hideTimeDifference &&
                          params.readOnly == m_params.readOnly &&
                          params.clockOpensPicker == m_params.clockOpensPicker &&
                          params.horizontalPadding == m_params.horizontalPadding &&
                          params.visualDensity == m_params.visualDensity;
  // Read before params is moved from below.
  QWidget* trailing = params.trailing;
  m_entity.emplace(std::move(entity));
  m_params = std::move(params);
  m_store = store;
  if (!sameLayout) {
    build();
  } else if (trailing != m_trailing.data()) {
    // Cross-fades and resizes between the trailing view and the clock.
    m_trailing = trailing;
    m_end->setCurrent(trailing ? trailing : makeClockHolder());
  }
  applyTappable();
  // Needed on both paths above: a new row has empty labels, and a newly made clock has not been
  // given its parameters.
  rebuild();
}

void EntityCardHeader::applyTappable() {
  setCursor(tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(tappable() ? Qt::TabFocus : Qt::NoFocus);
  // Changing the focus policy does not take away focus already held, so a header that stops being
  // a button gives it up here.
  if (!tappable() && hasFocus()) clearFocus();
}

void EntityCardHeader::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Auto-repeat is left out so that a held key runs the tap once. Other keys go to the base class,
  // which lets them travel on to the parent.
  if (tappable() && !event->isAutoRepeat() &&
      (key == Qt::Key_Space || key == Qt::Key_Enter || key == Qt::Key_Return)) {
    m_params.onTap();
    return;
  }
  QWidget::keyPressEvent(event);
}

void EntityCardHeader::rebuild() {
  rebuildTexts();
  rebuildClock();
}

void EntityCardHeader::setInk(const QColor& ink) {
  if (ink == m_ink) return;
  m_ink = ink;
  rebuildTexts();
  rebuildClock();
}

void EntityCardHeader::setKeepClearOf(std::vector<QRectF> areas) {
  if (areas == m_clearOf) return;
  m_clearOf = std::move(areas);
  keepLabelsClear();
}

// The areas are in the header's coordinates, so the header is passed as the frame to map against.
// The pointers are null in a clock-only header.
void EntityCardHeader::keepLabelsClear() {
  for (ElidedLabel* label : {m_locationLine, m_title})
    if (label) label->setKeepClearOf(this, m_clearOf);
  if (m_badge) m_badge->setKeepClearOf(this, m_clearOf);
}

QColor EntityCardHeader::ink() const {
  return m_ink.isValid() ? m_ink : ThemeProvider::colorSchemeOf(this).onSurface;
}

void EntityCardHeader::rebuildTexts() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const Sizes size = sizes();
  // Comes before the clock-only return, because the note can stand in a clock-only header as well.
  if (m_unknownZone) {
    m_unknownZone->setFont(
        AppTheme::TextStyle{size.locationLine, 400, 0, 1.0, {}}.font(theme.fontFamily));
    QPalette palette = m_unknownZone->palette();
    palette.setColor(QPalette::WindowText, withOpacity(ink(), kInkOpacity));
    m_unknownZone->setPalette(palette);
  }
  if (m_params.clockOnly) return;
  const LocationModel& location = *m_entity->userLocation();
  const auto name = m_entity->getNameForSource(m_entity->nameSource());

  QString title;
  QString line;
  // A given title wins over the entity's name, and with either the place moves to the line: title
  // "Mum" with place "Paris" and subtitle "France" gives the line "Paris (France)". With neither,
  // the title is "Paris" and the line "France", or empty if there is no subtitle.
  if (m_params.title || name) {
    title = m_params.title ? *m_params.title : text(*name);
    const auto subtitle = location.subtitle();
    line = text(location.name()) + u' ' +
           (subtitle ? QStringLiteral("(%1)").arg(text(*subtitle)) : QString());
  } else {
    title = text(location.name());
    if (const auto subtitle = location.subtitle()) line = text(*subtitle);
  }
  TextInputs inputs{title, line, ink(), size.title, theme.fontFamily};
  if (inputs != m_textInputs) {
    m_title->setText(title);
    // Read by its title when it is a button.
    if (accessibleName() != title) setAccessibleName(title);
    m_title->setStyle(AppTheme::TextStyle{size.title, 500, -0.2, 1.0, {}}.font(theme.fontFamily),
                      ink());
    m_locationLine->setText(line);
    m_locationLine->setStyle(
        AppTheme::TextStyle{size.locationLine, 400, 0, 1.0, {}}.font(theme.fontFamily), ink());
    // Hides the wrapper around the label, not just the label, so that the layout drops its row
    // when there is no line.
    m_locationLine->parentWidget()->setVisible(!line.isEmpty());
    m_textInputs = std::move(inputs);
  }

  if (!m_badge) return;
  // The difference is taken at the shown moment, since offsets change with daylight saving: London
  // and New York are usually 5 hours apart, but 4 in the weeks when only one has changed its
  // clocks. Without a location of the user's own it counts as zero.
  const std::int64_t moment =
      m_store && m_store->customDateTime() ? m_store->customDateTime()->instantMs : nowMs();
  const ZonePtr mine = m_store ? m_store->myLocation() : nullptr;
  const std::chrono::seconds difference =
      mine ? timeDifference(*mine, *m_entity->location(), moment) : std::chrono::seconds(0);
  const double sign = calculateDurationDifference(difference);
  m_badge->setContent(formatDurationDifference(difference, m_settings),
                      sign > 0   ? kAheadColor
                      : sign < 0 ? kBehindColor
                                 : kSameColor,
                      AppTheme::TextStyle{size.badge, 400, 0, 1.0, {}}.font(theme.fontFamily));
}

void EntityCardHeader::rebuildClock() {
  if (!clock()) return;
  const double v = verticalDensity();
  const ZonePtr zone = m_entity->location();
  const auto custom = m_store ? m_store->customDateTime() : std::nullopt;
  // A custom time can only have come from a store, so m_store is not null when the second half is
  // evaluated.
  const bool unconverted = custom && TimeControls::sameZoneName(m_store->focalLocation(), zone);
  ClockInputs inputs{ink(), v, m_params.readOnly, custom, zone, unconverted};
  // Everything the parameters below are computed from has to be part of ClockInputs; a value
  // missing there would not reach the clock when it alone changes.
  if (inputs == m_clockInputs) return;
  m_clockInputs = std::move(inputs);
  const Sizes size = sizes();
  const QColor ink = withOpacity(this->ink(), kInkOpacity);
  ClockParams params;
  params.alignment = ClockAlignment::end;
  params.timeStyle = {size.clock, 400, 0, 1.0, ink};
  params.dateStyle = AppTheme::TextStyle{12 + v / 2, 400, 0, 1.0, ink};
  params.suffixFontSize = std::min(24.0, 24 + 3 * v);
  params.showDate = true;
  params.highlightDayChange = !m_params.readOnly;
  if (custom) params.time = custom->zone->at(custom->instantMs);
  // Captures zone and flag by value, because the clock may call this after rebuildClock() has
  // returned. Conversion keeps the instant and changes only the zone it is expressed in; a custom
  // time whose focal zone has the same name yields no converted time.
  params.timeTransform = [zone, unconverted](const ZonedTime& base) -> std::optional<ZonedTime> {
    if (unconverted) return std::nullopt;
    return zone->at(base.instantMs);
  };
  m_clock->setParams(std::move(params));
}

// Puts the edge padding on the outer side of each half. With padding 16 and both densities at -2,
// the edge is 14 and the top margins are 10 for the title and 8 for the end; sums below zero
// become 0. In a right-to-left layout the edge moves to the other side.
void EntityCardHeader::applyEdgeInsets() {
  // Layout margins stay where they are set: the card's edge padding follows the text
  // direction by hand.
  const int edge = int(std::max(0.0, m_params.horizontalPadding + horizontalDensity()));
  const double v = verticalDensity();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  if (m_titleLine)
    m_titleLine->setContentsMargins(rtl ? 0 : edge, int(std::max(0.0, 12 + v)), rtl ? edge : 0, 0);
  if (m_endLine)
    m_endLine->setContentsMargins(rtl ? edge : 0, int(std::max(0.0, 10 + v)), rtl ? 0 : edge, 0);
}

void EntityCardHeader::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) applyEdgeInsets();
}

bool EntityCardHeader::picksTime() const { return !m_params.readOnly && m_params.clockOpensPicker; }

bool EntityCardHeader::eventFilter(QObject* watched, QEvent* event) {
  // clock() is null without a live clock and then matches no watched object, so m_clock can be
  // used inside this branch. A release with another button or outside the clock falls through and
  // opens nothing.
  if (watched == clock() && event->type() == QEvent::MouseButtonRelease && picksTime()) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton &&
        m_clock->rect().contains(mouse->position().toPoint())) {
      // Runs on by itself; it checks that the header still exists after the sheet closes.
      [[maybe_unused]] auto running = pickTime();
      return true;
    }
  }
  // The press is consumed too, so the clock does not handle it itself; the picker waits for the
  // release.
  if (watched == clock() && event->type() == QEvent::MouseButtonPress && picksTime()) return true;
  if (watched == clock() && event->type() == QEvent::KeyPress && picksTime()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->isAutoRepeat() && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Enter ||
                                 key->key() == Qt::Key_Return)) {
      [[maybe_unused]] auto running = pickTime();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Needs an entity whose zone is known. The clock, from which eventFilter() starts this, is created
// only for such entities.
QCoro::Task<> EntityCardHeader::pickTime() {
  feedback(HapticFeedbackType::click);
  // The header can be destroyed while the sheet is open, so after the wait no member may be
  // touched until this pointer has been checked.
  QPointer<EntityCardHeader> self(this);
  const ZonePtr zone = m_entity->location();
  const auto custom = m_store ? m_store->customDateTime() : std::nullopt;
  const CivilTime start = zone->fieldsAt(custom ? custom->instantMs : nowMs());
  Box& box = m_box;
  const QVariant result = co_await showStupidBottomSheet(
      [this, start, &box] { return new VellDateTimePicker(start, box, this); }, this);
  if (!self) co_return;
  // A result without a value leaves the store as it was, and so does a store that went away during
  // the wait; onTimePickerClosed still runs in both cases.
  if (result.isValid() && m_store) {
    const auto picked = result.value<CivilTime>();
    // The start of the picked minute: now's seconds would make a reminder set at this time
    // fire up to a minute after the time it shows.
    const ZonedTime moment = zonedCopy(zone->at(nowMs()), *zone,
                                       {.year = picked.year,
                                        .month = picked.month,
                                        .day = picked.day,
                                        .hour = picked.hour,
                                        .minute = picked.minute,
                                        .second = 0,
                                        .millisecond = 0});
    m_store->setCustomDateTime(ZonedMoment{moment.instantMs, zone}, *m_entity);
    // Only one of the two runs: onTimeChanged is the fallback for when onTimePicked is not set.
    if (m_params.onTimePicked)
      m_params.onTimePicked();
    else if (m_params.onTimeChanged)
      m_params.onTimeChanged();
  }
  // Checked again because the callbacks above run the owner's code, which may have deleted the
  // header.
  if (self && m_params.onTimePickerClosed) m_params.onTimePickerClosed();
}

// The labels do not exist in a clock-only header, which is when this and the two getters below
// return an empty string.
QString EntityCardHeader::titleText() const { return m_title ? m_title->text() : QString(); }

QString EntityCardHeader::shownTitleText() const {
  return m_title ? m_title->shownText() : QString();
}

QString EntityCardHeader::locationLineText() const {
  return m_locationLine ? m_locationLine->text() : QString();
}

QString EntityCardHeader::unknownZoneText() const {
  return m_unknownZone ? m_unknownZone->text() : QString();
}

QString EntityCardHeader::badgeText() const { return m_badge ? m_badge->text() : QString(); }

// An invalid colour means that there is no badge.
QColor EntityCardHeader::badgeColor() const { return m_badge ? m_badge->color() : QColor(); }

bool EntityCardHeader::showsBadge() const { return m_badge != nullptr; }

}  // namespace meridale
