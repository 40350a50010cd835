/*
 * Shows one loaded entity under its sky and keeps that view current. The constructor stacks the
 * sky, the fading strip and the transparent scaffold, and `refresh` then fills them from the page.
 * Later changes come by two ways: `refresh` takes in new page data, while an observer on the time
 * controls store redoes only what depends on the moment. Both ways read the instant from
 * `shownMs`, so sky, strip and tiles agree. The page must hold an entity whenever these methods
 * run, because they dereference it.
 */
#include "app/pages/entity/details/entity_details_view.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/details/entity_details_page.h"
#include "app/pages/entity/details/tiles/entity_detail_tiles.h"
#include "app/pages/entity/details/tiles/entity_details_offset_tile.h"
#include "app/pages/entity/details/tiles/entity_info_tile.h"
#include "app/pages/entity/details/tiles/entity_sun_events_tile.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/body_constraints_wrapper.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/settings_tiles/entity_action_button.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/sky/location_sky.h"
#include "app/ui/sky/sky.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_control_overlay.h"
#include "app/ui/time_controls/time_controls.h"
#include "app/utils/title_bar_strip.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

namespace {

constexpr int kDetailsBoxInset = 16;
// Measured from the page's edge, like the inset above. The label lies inside a column that is
// already inset, so it gets only the rest as its own margin: 24 - 16 = 8.
constexpr int kDetailsActionsIndent = 24;

// Keeps the instant and fixes the offset that the zone has at it, passed to Qt in seconds. With an
// offset of 3600, instant 0 reads as 01:00 on 1 January 1970.
QDateTime detailsMomentIn(const ZonedTime& time) {
  return QDateTime::fromMSecsSinceEpoch(time.instantMs, Qt::OffsetFromUTC,
                                        int(time.period.offset.count()));
}

// The cards' callbacks are plain functions and cannot await, so both tasks run detached and the
// slider does not wait for either.
void recordDetailsUsage(QCoro::Task<> statistic, const char* event) {
  startDetached(std::move(statistic));
  startDetached(EventsRecorder::instance().recordEvent(event));
}

// The sky is a sibling behind the page frame, so a container that filled its own background would
// hide it.
void makeDetailsTransparent(QWidget* widget) {
  widget->setAutoFillBackground(false);
  widget->setAttribute(Qt::WA_TranslucentBackground);
}

}  // namespace

SkyFadeStrip::SkyFadeStrip(QWidget* parent) : QWidget(parent) {
  // The strip overlaps the page's area and is only decoration, so the mouse must not stop at it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Called on each pass of `refreshMoment`; the comparison saves a repaint when the sky's bottom
// colour has not moved.
void SkyFadeStrip::setColor(const QColor& color) {
  if (color == m_color) return;
  m_color = color;
  update();
}

void SkyFadeStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient fade(0, 0, 0, height());
  // The end stop is the same colour with alpha 0, so only the opacity changes on the way down:
  // about half at 50 of the 100 pixels.
  QColor clear = m_color;
  clear.setAlphaF(0);
  fade.setColorAt(0, m_color);
  fade.setColorAt(1, clear);
  painter.fillRect(rect(), fade);
}

// -------------------------------------------------------------------------------------------

EntityDetailsView::EntityDetailsView(EntityDetailsPage& page, TimeControlsStore& store,
                                     QWidget* parent)
    : QWidget(parent), m_page(page), m_store(store) {
  const AppLocalizations& texts = AppLocalizations::of(&m_page);
  auto* band = new QWidget;
  // The band carries only a height for the sky; `resizeEvent` sets the geometry of the sky itself.
  band->setFixedHeight(skyBandHeight());
  // Siblings stack in the order they are made: the sky first, then the strip, and the scaffold
  // last and on top. Making the scaffold earlier would put the sky over the page.
  m_sky = new Sky(band, {}, this);
  m_sky->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_fade = new SkyFadeStrip(this);

  AdaptiveAppBar::Options bar;
  bar.title = m_page.isOwnEntity() ? texts.entityMeTitle() : texts.entityDetailsTitle();
  bar.leading = new VellBackButton(
      {.popTarget = PopTarget{QString::fromLatin1(VellBackButton::kHomeRoute), texts.commonHome()}},
      this);
  CustomScaffold::Options frame;
  // The body has to exist before `refresh` runs, which updates the card and inserts the
  // information box into the scroll column made there.
  frame.body = buildBody();
  frame.appBar = new AdaptiveAppBar(m_page.settings(), std::move(bar), this);
  // Remembered before the first `refresh`, which then finds the title unchanged and does not send
  // it to the scaffold a second time.
  m_title = m_page.displayTitle();
  frame.systemTitle = m_title;
  frame.backgroundColor = QColor(Qt::transparent);
  frame.transparentTitleStrip = true;
  frame.hideAppBarDivider = true;
  m_scaffold = new CustomScaffold(m_page.settings(), std::move(frame), this);

  // Comes after all the parts are made, as it touches the cards, the sky, the strip, the scroll
  // column and the scaffold.
  refresh();
  // The first function reads the two store values just to have them followed, hence the dropped
  // results; the second reacts to a change. The cards are left out of the reaction because they
  // hold the same store through their parameters.
  m_observer = new WidgetObserver(
      this,
      [this] {
        (void)m_store.isCustom();
        (void)m_store.customDateTime();
      },
      [this] {
        refreshMoment();
        rebuildInfoBox();
      });
}

int EntityDetailsView::skyBandHeight() {
  return titleBarStripHeight() + kCardHeight + kAppBarRowHeight;
}

// Needs both the custom flag and a moment: a store that says custom but has no moment yet falls
// through to the page's clock.
std::int64_t EntityDetailsView::shownMs() const {
  if (m_store.isCustom())
    if (const std::optional<ZonedMoment> custom = m_store.customDateTime())
      return custom->instantMs;
  return m_page.currentTime().toMSecsSinceEpoch();
}

// Runs once, from the constructor. The card and the scroll area share the column, while the bottom
// panel is a child of the body outside that layout, so it floats over the scroll area and
// `placeBottom` has to position it.
QWidget* EntityDetailsView::buildBody() {
  const Entity& entity = *m_page.entity();
  // Parents that reach the page's theme and language while the views are made.
  m_body = new QWidget(this);
  // The scaffold sizes the body, so the view watches the body's events to learn when the bottom
  // panel must move.
  m_body->installEventFilter(this);
  auto* column = new QVBoxLayout(m_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  EntityCardParams top;
  top.height = kCardHeight;
  top.sliderHeight = 100;
  top.topWavePadding = 0;
  top.bottomWavePadding = 8;
  top.clockOnly = true;
  // The view's own sky band already lies behind this card; the card at the bottom paints a sky of
  // its own instead.
  top.showSky = false;
  top.framed = false;
  top.margin = QMargins();
  top.borderRadius = {kRadius, kRadius, kRadius, kRadius};
  top.horizontalPadding = 16;
  top.visualDensity = VisualDensity{};
  top.showContextMenu = true;
  top.showSolarEvents = true;
  // The same store goes to the user's card, so sliding either card moves both, and the observer
  // moves the sky and the tiles.
  top.timeControls = &m_store;
  // Only records usage; the new time itself travels through the store.
  top.onTimeChanged = [] {
    recordDetailsUsage(StatService::logOtherSliderSlid(), usage_events::kOtherSliderSlid);
  };
  top.onTimePicked = [] {
    recordDetailsUsage(StatService::logOtherCustomTimePicked(),
                       usage_events::kOtherCustomTimePicked);
  };
  m_card = new EntityCard(entity, std::move(top), m_page.settings(), m_body);
  column->addWidget(m_card);

  auto* content = new QWidget(m_body);
  makeDetailsTransparent(content);
  m_scrollColumn = new QVBoxLayout(content);
  m_scrollColumn->setContentsMargins(kDetailsBoxInset, 0, kDetailsBoxInset, 0);
  m_scrollColumn->setSpacing(0);
  m_scrollColumn->addSpacing(4);
  auto* label =
      new QLabel(AppLocalizations::of(m_page.parentWidget() ? m_page.parentWidget() : &m_page)
                     .entityActionsLabel());
  label->setObjectName("entityActionsLabel");
  label->setContentsMargins(kDetailsActionsIndent - kDetailsBoxInset, 0, 0, 0);
  const AppTheme& theme = ThemeProvider::themeOf(&m_page);
  AppTheme::TextStyle labelStyle = theme.labelMedium;
  labelStyle.color = theme.colors.onSurfaceVariant;
  applyTextStyle(label, labelStyle, theme.fontFamily);
  m_scrollColumn->addWidget(label);
  m_scrollColumn->addSpacing(8);
  m_actions = buildActions();
  m_scrollColumn->addWidget(m_actions);
  // Space after the last action lets the rows scroll clear of the bottom panel, which covers the
  // lower part of the scroll area.
  m_scrollColumn->addWidget(new ThumbReachSpacer(kSpacerMinHeight));
  // Takes up the spare height when the content is shorter than the viewport, so the rows stay at
  // the top instead of spreading out.
  m_scrollColumn->addStretch(1);

  m_scroll = new QScrollArea(m_body);
  m_scroll->setWidgetResizable(true);
  m_scroll->setWidget(
      new BodyConstraintsWrapper(content, {.color = QColor(Qt::transparent), .limitWidth = true}));
  makeDetailsTransparent(m_scroll->widget());
  makeClearScrollArea(m_scroll, &m_page);
  column->addWidget(m_scroll, 1);

  // For the user's own entity `m_bottom`, `m_overlay` and `m_myCard` stay null, and the methods
  // that use them test for that.
  if (!m_page.isOwnEntity()) {
    m_bottom = new QWidget(m_body);
    m_bottom->setObjectName("detailsBottomPanel");
    auto* panel = new QVBoxLayout(m_bottom);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    m_overlay = new TimeControlOverlay(m_page.services().reminders, entity, m_bottom);
    m_overlay->setObjectName("details_page");
    panel->addWidget(m_overlay);
  }
  return m_body;
}

// Runs once, so the set of rows is settled when the view is built. The object name given to each
// row is the key by which `action` finds it again.
QWidget* EntityDetailsView::buildActions() {
  const AppLocalizations& texts = AppLocalizations::of(&m_page);
  const AppTheme& theme = ThemeProvider::themeOf(&m_page);
  QList<QWidget*> rows;
  const auto row = [&](const char* name, EntityActionButton::Options options) {
    auto* button = new EntityActionButton(std::move(options), this);
    button->setObjectName(QString::fromLatin1(name));
    rows.append(button);
  };
  row("share", {.icon = "share",
                .label = texts.entityUiShare(),
                .color = theme.colors.onSurface,
                .onTap = [this] { m_page.share(); }});
  if (!m_page.isOwnEntity()) {
    row("edit", {.icon = "edit",
                 .label = texts.entityEditTitle(),
                 .color = theme.colors.onSurface,
                 .onTap = [this] { m_page.edit(); }});
    // `onDelete` is a coroutine that waits for the user's confirmation, so the tap starts it
    // detached and returns at once.
    row("delete", {.icon = "delete_outline",
                   .label = texts.entityDeleteEntryAction(),
                   .color = theme.colors.error,
                   .onTap = [this] { startDetached(m_page.onDelete()); }});
  }
  return new SettingsNavTileSection({.children = rows}, this);
}

EntityActionButton* EntityDetailsView::action(const char* name) const {
  return m_actions->findChild<EntityActionButton*>(QString::fromLatin1(name));
}

void EntityDetailsView::refresh() {
  // What opens from here (the reminder sheet) reads the entity as stored now.
  if (m_overlay && m_page.entity()) m_overlay->setEntity(m_page.entity());
  // The cards come first because they may add or drop the user's card; the moment and the
  // information box follow from the same entity.
  refreshCards();
  refreshMoment();
  rebuildInfoBox();
  // A rename shows in the window title; a covered page keeps it for when it shows again and
  // leaves the title to the one on top until then.
  const QString title = m_page.displayTitle();
  if (title != m_title) {
    m_title = title;
    m_scaffold->updateSystemTitle(title);
  }
}

// Made fresh for each use, since the card takes its parameters over. It is lower than the top
// card, 110 against 130, and paints its own sky because it rests on scrolling content and not on
// the sky band.
EntityCardParams EntityDetailsView::myCardParams() {
  EntityCardParams mine;
  mine.height = 110;
  mine.sliderHeight = 60;
  mine.topWavePadding = 0;
  mine.bottomWavePadding = 8;
  mine.hideTimeDifference = true;
  mine.showSky = true;
  // Framed for its rounded top corners; resting on the bottom edge it has no margin.
  mine.framed = true;
  mine.margin = QMargins();
  mine.borderRadius = {kRadius, kRadius, 0, 0};
  mine.safeAreaBottom = true;
  mine.horizontalPadding = 14;
  mine.showContextMenu = true;
  mine.showSolarEvents = true;
  mine.timeControls = &m_store;
  mine.onTimeChanged = [] {
    recordDetailsUsage(StatService::logMySliderSlid(), usage_events::kSliderSlid);
  };
  mine.onTimePicked = [] {
    recordDetailsUsage(StatService::logMyCustomTimePicked(), usage_events::kMyCustomTimePicked);
  };
  return mine;
}

// Compares before it sets, so a refresh that brings no change to an entity leaves its card alone.
// The top card keeps its current parameters, callbacks included, and gets only the new entity.
void EntityDetailsView::refreshCards() {
  const Entity& entity = *m_page.entity();
  if (!(m_card->entity() == entity)) m_card->setParams(entity, m_card->params());
  if (!m_bottom) return;
  const std::optional<Entity> user = m_page.services().appManager->user();
  // The lower card follows the sign-in: it goes when there is no user, and the cleared pointer
  // makes the next user build a new one.
  if (!user) {
    delete m_myCard;
    m_myCard = nullptr;
  } else if (!m_myCard) {
    m_myCard = new EntityCard(*user, myCardParams(), m_page.settings(), m_bottom);
    // Added after the overlay in the panel's column, so the card lies below the time controls.
    m_bottom->layout()->addWidget(m_myCard);
  } else if (!(m_myCard->entity() == *user)) {
    m_myCard->setParams(*user, myCardParams());
  }
  // Adding or removing the card changes the panel's size hint, and no layout of the body places
  // the panel.
  placeBottom();
}

// Sets the sky and the strip for the instant from `shownMs`. It starts from new `SkyParams` each
// time, so a custom time from an earlier pass does not linger.
void EntityDetailsView::refreshMoment() {
  const Entity& entity = *m_page.entity();
  SkyParams sky;
  sky.useMinGradientHeight = true;
  sky.minGradientHeight = kSkyMinHeight;
  // Without its zone the entity has no sky of its own: any other would tell a time.
  if (!entity.knowsZone()) {
    // With the sky invisible the strip takes the page's background, the colour `paintEvent` fills
    // behind it, and so disappears too.
    sky.opacity = 0.0;
    m_sky->setParams(std::move(sky));
    m_fade->setColor(ThemeProvider::themeOf(this).pageBackground);
    return;
  }
  const ZonePtr zone = entity.location();
  sky.location = entity.userLocation();
  sky.opacity = 1.0;
  sky.transition = AnimatedSkyTransition{.duration = std::chrono::milliseconds(300),
                                         .curve = Curves::easeInOut()};
  const std::int64_t shown = shownMs();
  // The time is set only for a custom moment and otherwise stays unset. The gradient below is
  // computed for the shown instant in both cases.
  if (m_store.isCustom()) sky.time = detailsMomentIn(zone->at(shown));
  m_sky->setParams(std::move(sky));
  const SkyGradient gradient = LocationSky::skyGradientAt(*entity.userLocation(), zone->at(shown));
  // The strip begins where the sky ends, so it needs the sky's bottom colour at the same instant
  // to join without an edge.
  m_fade->setColor(gradient.bottom().toQColor());
}

// Makes the rows anew and puts the new section in the old one's place, at the top of the scroll
// column. The coordinates row alone can be carried over. One `nowMs` serves the offset, the sun
// and the difference, so these rows cannot disagree about the time.
void EntityDetailsView::rebuildInfoBox() {
  const Entity& entity = *m_page.entity();
  const SettingsBox settings(m_page.settings());
  const std::int64_t nowMs = shownMs();
  const AppLocalizations& texts = AppLocalizations::of(&m_page);
  const bool own = m_page.isOwnEntity();

  // The coordinates row outlives the box while the entity stays: its dialog may be open.
  if (m_coordinates && m_infoBox) {
    // Reused only for an equal entity and the same read-only state. Taking the row out of its
    // parent saves it from being deleted with the old box; otherwise just the pointer is dropped
    // and the row goes with that box.
    const bool same =
        m_coordinatesOf && *m_coordinatesOf == entity && m_coordinates->isReadOnly() == own;
    if (same)
      m_coordinates->setParent(nullptr);
    else
      m_coordinates = nullptr;
  }
  QList<QWidget*> rows;
  rows.append(new EntityDetailsNameTile(entity, &m_page));
  // A location that is only a time zone names no place, so its row is left out.
  if (!dynamic_cast<const TimezoneModel*>(entity.userLocation().get()))
    rows.append(new EntityDetailsLocationTile(entity, &m_page));
  if (!m_coordinates) {
    m_coordinates = new EntityDetailsCoordinatesTile(entity, own, m_page.settings(), &m_page);
    m_coordinatesOf.emplace(entity);
  }
  rows.append(m_coordinates);
  QString zoneName = entity.knowsZone() ? QString::fromStdString(entity.location()->name())
                                        : texts.entityUiUnknownTimeZone();
  // Zone names use underscores for spaces: "America/New_York" is shown as "America/New York".
  zoneName.replace(u'_', u' ');
  rows.append(new EntityInfoTile({.labelText = texts.settingsTimezoneTitle(),
                                  .valueText = zoneName,
                                  .height = EntityInfoTile::kRowHeight},
                                 &m_page));
  // The offset, the sun's times and the difference all come from the zone.
  if (entity.knowsZone()) {
    rows.append(new EntityDetailsOffsetTile(entity, m_page.settings(), nowMs, &m_page));
    if (entity.userLocation()->hasSolarEvents())
      rows.append(new EntitySunEventsTile(entity, settings, nowMs, {}, &m_page));
    const ZonePtr mine = m_page.myLocation();
    // With nobody signed in the entity's zone is compared with itself, so the row stays and does
    // not dereference a null zone.
    rows.append(new EntityDetailsTimeDiffTile(mine ? mine : entity.location(), entity, settings,
                                              nowMs, &m_page));
  }
  rows.append(new EntityDetailsTagsTile(m_page.tags(), settings, &m_page));
  // The rows were made under the page to find its theme and language; they are released here
  // before the section takes them.
  for (QWidget* r : rows) r->setParent(nullptr);

  auto* box = new SettingsNavTileSection({.children = rows}, this);
  box->setObjectName("detailsInfoBox");
  if (m_infoBox) {
    m_scrollColumn->replaceWidget(m_infoBox, box);
    delete m_infoBox;
  } else {
    // Index 0 puts the box above the spacing and the actions label that `buildBody` has already
    // added.
    m_scrollColumn->insertWidget(0, box);
  }
  m_infoBox = box;
  // A child given to a parent that is already visible starts hidden.
  box->show();
}

// Lies under everything else and shows through wherever the sky, the strip and the transparent
// frame leave it open.
void EntityDetailsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ThemeProvider::themeOf(this).pageBackground);
}

// The sky is at least 200 high. A title strip of 28 gives a band of 28 + 130 + 40 = 198, so 200 is
// used; a strip of 40 gives 210, which stands. The strip starts right below, and the scaffold
// covers the whole view.
void EntityDetailsView::resizeEvent(QResizeEvent*) {
  const int band = skyBandHeight();
  m_sky->setGeometry(0, 0, width(), std::max(band, kSkyMinHeight));
  m_fade->setGeometry(0, m_sky->height(), width(), SkyFadeStrip::kHeight);
  m_scaffold->setGeometry(rect());
}

bool EntityDetailsView::eventFilter(QObject* watched, QEvent* event) {
  // A layout request also arrives when the panel's own size hint changes, not just when the body
  // is resized. The event is passed on, so the body still handles it.
  if (watched == m_body && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                            event->type() == QEvent::LayoutRequest))
    placeBottom();
  return QWidget::eventFilter(watched, event);
}

// Rests the panel on the body's bottom edge at its preferred height: a hint of 250 in a body of
// 700 puts it at 450. Raising it keeps it above the scroll area.
void EntityDetailsView::placeBottom() {
  if (!m_bottom) return;
  const int height = m_bottom->sizeHint().height();
  m_bottom->setGeometry(0, m_body->height() - height, m_body->width(), height);
  m_bottom->raise();
}

}  // namespace meridale
