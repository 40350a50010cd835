/*
 * Stacks a sky, a sunlight slider and a header on one card and keeps them at one moment: the
 * store's custom moment while it has one, else the live time. Changes of the store, the settings
 * or the parameters lead to refresh(), which hands new values to all three children, while place()
 * gives them their geometry. A drag runs the other way: write() turns the slider's fraction into a
 * moment in the store, whose observer then refreshes the card. Header and slider also depend on
 * each other's position, since the slider's line starts below the header and the header's text
 * keeps clear of the sun.
 */
#include "app/ui/entity_card/entity_card.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/clock/clock_time_text.h"
#include "app/ui/intents/intent_actions.h"
#include "app/ui/intents/share_entity_intent.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/sky/location_sky.h"
#include "app/ui/sky/sky.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/theme/menu_palette.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "app/utils/day_fraction.h"
#include "packages/core/date_time_helper_ext.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

namespace {

constexpr int kDefaultMargin = 16;

// The offset is the one in force at this instant, passed on as seconds: instant 0 with an offset
// of 7200 reads 02:00 on 1 January 1970. The result carries that fixed offset and no zone rules,
// so it must be made anew for another instant.
QDateTime inZone(const ZonedTime& time) {
  return QDateTime::fromMSecsSinceEpoch(time.instantMs, Qt::OffsetFromUTC,
                                        int(time.period.offset.count()));
}

}  // namespace

// The order matters. The outline comes first because size and layout read it, and the header comes
// after sky and slider so that it starts on top of them. resolveStore() hands the store to the
// header, so the header must exist by then. The first refresh() comes last, when the store, the
// clock and the settings listener are set up.
EntityCard::EntityCard(Entity entity, EntityCardParams params, Box& settings, QWidget* parent)
    : QWidget(parent),
      WallClockStateMixin(this),
      SettingsBoxListenerMixin(this, settings),
      m_entity(std::move(entity)),
      m_params(std::move(params)),
      m_box(settings) {
  // Each margin and corner is mixed linearly by t: a margin going from 16 to 0 is 12 at t = 0.25.
  // Every step lays the children out again, since they sit inside the outline, and repaints the
  // shadow.
  m_outline = std::make_unique<AnimatedValue<Outline>>(
      AnimationClock::of(this), targetOutline(),
      [](const Outline& a, const Outline& b, double t) {
        const auto mix = [t](double x, double y) { return x + (y - x) * t; };
        return Outline{
            a.margin + (b.margin - a.margin) * t,
            {mix(a.radii.topLeft, b.radii.topLeft), mix(a.radii.topRight, b.radii.topRight),
             mix(a.radii.bottomRight, b.radii.bottomRight),
             mix(a.radii.bottomLeft, b.radii.bottomLeft)}};
      },
      kOutlineMs, Curves::easeInOutQuart());
  m_outline->onChanged([this](const Outline&) {
    updateGeometry();
    place();
    update();
  });
  makeSky();
  makeSlider();
  m_header = new EntityCardHeader(*m_entity, headerParams(), nullptr, m_box, this);
  resolveStore();
  initWallClock();
  initSettingsListener();
  refresh();
}

// Both listeners are ended while the card is still whole, because their callbacks use the sky, the
// slider and the header.
EntityCard::~EntityCard() {
  disposeWallClock();
  disposeSettingsListener();
}

TimeControlsStore* EntityCard::store() const { return m_store; }

// An explicitly given store wins over one found among the ancestors. Nothing is rebuilt when the
// store is the same and already observed; otherwise the old observer is deleted before a new one
// is made. Without a store the card runs on live time, and showEvent() looks again.
void EntityCard::resolveStore() {
  TimeControlsStore* store = m_params.timeControls
                                 ? m_params.timeControls
                                 : AncestorLookup::nearest<TimeControlsStore>(this);
  if (store == m_store && m_observer) return;
  m_store = store;
  delete m_observer;
  m_observer = nullptr;
  if (!m_store) return;
  // The first callback only reads the store values that the card's display depends on, and the
  // second refreshes the card. A value that a refresh method newly relies on has to be read here
  // as well.
  m_observer = new WidgetObserver(
      this,
      [this] {
        if (!m_store) return;
        (void)m_store->customDateTime();
        (void)m_store->focalEntity();
        (void)m_store->isCustom();
        // The header's time difference.
        (void)m_store->myLocation();
      },
      [this] { refresh(); });
  m_observer->setPaused(!m_inSight, false);
  m_header->setParams(*m_entity, headerParams(), m_store);
}

// Coming back into sight costs a refresh only if the store's revision has moved on since the last
// refresh(). Clock ticks do not record the revision, so they cannot hide a missed store change.
void EntityCard::setInSight(bool inSight) {
  if (inSight == m_inSight) return;
  m_inSight = inSight;
  if (m_observer) m_observer->setPaused(!inSight, false);
  if (!inSight || !m_store || m_store->revision() == m_shownRevision) return;
  refresh();
  // The sky it had when it left is no frame to move from.
  m_sky->skipTransition();
}

double EntityCard::verticalDensity() const { return verticalDensityOf(m_params, this); }

double EntityCard::verticalDensityOf(const EntityCardParams& params, const QWidget* where) {
  return params.visualDensity ? params.visualDensity->vertical
                              : ThemeProvider::themeOf(where).verticalDensity;
}

EntityCardHeaderParams EntityCard::headerParams() const {
  return {.onTimeChanged = m_params.onTimeChanged,
          .onTimePicked = m_params.onTimePicked,
          .onTimePickerClosed = m_params.onTimePickerClosed,
          .onTap = m_params.onTap,
          .trailing = m_params.trailing,
          .hideTimeDifference = m_params.hideTimeDifference,
          .clockOnly = m_params.clockOnly,
          .horizontalPadding = m_params.horizontalPadding,
          .visualDensity = m_params.visualDensity,
          .readOnly = m_params.readOnly,
          .clockOpensPicker = m_params.clockOpensPicker,
          .title = m_params.title};
}

// Both comparisons must come before the entity is replaced. The same id with a changed record
// keeps the sky but replaces the slider. The new children have no geometry of their own until
// place() runs at the end.
void EntityCard::setParams(Entity entity, EntityCardParams params) {
  const bool newSky = entity.id() != m_entity->id();
  const bool newSlider = !(entity == *m_entity);
  m_entity.emplace(std::move(entity));
  m_params = std::move(params);
  m_outline->animateTo(targetOutline());
  if (newSky) {
    delete m_sky;
    makeSky();
  }
  if (newSlider) {
    delete m_slider;
    makeSlider();
  }
  m_sky->lower();
  m_header->raise();
  resolveStore();
  m_header->setParams(*m_entity, headerParams(), m_store);
  refresh();
  place();
}

// The sky takes no mouse events, so presses over it reach the card. It needs an explicit show()
// because a child added to a parent that is already visible stays hidden.
void EntityCard::makeSky() {
  m_sky = new Sky(nullptr, {}, this);
  m_sky->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_sky->lower();
  m_sky->show();
}

// A new child is stacked on top of its siblings, so the header is raised over it again. On the
// first call, from the constructor, there is no header yet.
void EntityCard::makeSlider() {
  m_slider = new SunlightSlider({}, m_box, this);
  if (m_header) m_header->raise();
  m_slider->show();
}

std::int64_t EntityCard::liveMs() const { return currentTime().toMSecsSinceEpoch(); }

// The revision is recorded first, as setInSight() compares against it to tell whether the card is
// out of date.
void EntityCard::refresh() {
  if (m_store) m_shownRevision = m_store->revision();
  refreshSky();
  refreshSlider();
  if (m_header) m_header->rebuild();
  refreshInk();
  update();
}

// An invalid colour means no ink of the card's own, used when no sky shows behind the header.
// Otherwise the ink is worked out for the same moment that the slider shows.
void EntityCard::refreshInk() {
  if (!m_header) return;
  if (!m_params.showSky || !m_entity->knowsZone()) {
    m_header->setInk(QColor());
    return;
  }
  const ZonePtr zone = m_entity->location();
  const auto custom = m_store && m_store->isCustom() ? m_store->customDateTime() : std::nullopt;
  const SkyGradient sky = LocationSky::skyGradientAt(
      *m_entity->userLocation(), zone->at(custom ? custom->instantMs : liveMs()));
  m_header->setInk(
      inkOverSky(ThemeProvider::colorSchemeOf(this), sky, EntityCardHeader::kInkOpacity));
}

void EntityCard::refreshSky() {
  SkyParams sky;
  sky.useMinGradientHeight = false;
  // Without its zone a card has no sky of its own: any other would tell a time.
  if (!m_entity->knowsZone()) {
    sky.opacity = 0.0;
    m_sky->setParams(std::move(sky));
    return;
  }
  sky.location = m_entity->userLocation();
  sky.opacity = m_params.showSky ? 1.0 : 0.0;
  // Without a custom moment the time stays unset. wallClockChanged() does not refresh the sky, so
  // a live sky gets no new time from the card.
  if (m_store && m_store->isCustom())
    if (const auto custom = m_store->customDateTime())
      sky.time = inZone(m_entity->location()->at(custom->instantMs));
  m_sky->setParams(std::move(sky));
}

void EntityCard::refreshSlider() {
  // The slider is a day in the card's zone; without the zone there is no day to show.
  m_slider->setVisible(m_entity->knowsZone());
  if (!m_entity->knowsZone()) return;
  const ZonePtr zone = m_entity->location();
  const double v = verticalDensity();
  std::optional<ZonedMoment> custom;
  const bool isCustom = m_store && m_store->isCustom();
  if (isCustom) custom = m_store->customDateTime();
  const auto focal = m_store ? m_store->focalEntity() : std::nullopt;
  // By id: the focal entity's record may change under it and the thumb stays.
  const bool isFocal = focal && focal->id() == m_entity->id();

  SunlightSliderParams p;
  // This moment is set on every card with a zone, while the value below is set only on the focal
  // entity's card, and only for a custom moment.
  p.fixedTime = toRange(zone->at(custom ? custom->instantMs : liveMs()));
  if (custom && isFocal) p.value = toRange(custom->zone->at(custom->instantMs));
  p.location = m_entity->userLocation();
  p.showSolarEvents = m_params.showSolarEvents;
  p.height = m_params.sliderHeight + 4 * v;
  // The thumb's line and the focus ring start below the header, clear of the badge and the
  // clock's date. Read from the last layout, which refreshes the slider when it moves them.
  p.selectorLineTop = selectorLineTop();
  p.topWavePadding = m_params.topWavePadding;
  // The overhang is computed from the wave padding and sun size in p, so it must follow any change
  // to them. place() later makes the slider taller by this amount.
  p.bottomWavePadding = m_params.bottomWavePadding;
  // The wave's peak, and a sun on it, reach up under the header rather than cut off.
  p.topOverhang = SunlightSlider::peakOverhang(p.topWavePadding, p.sunSize);
  p.visualDensity = m_params.visualDensity;
  // Read out as the header shows it: the card's name, the time on its clock.
  if (m_header) p.spokenName = m_header->titleText();
  // A card that shows only its clock is read by its entity's name, else its place's.
  if (p.spokenName.isEmpty())
    p.spokenName =
        QString::fromStdString(m_entity->name().value_or(m_entity->userLocation()->name()));
  if (LocalizationScope::find(this)) {
    const ClockTimeText time = formatClockTime(AppDateFormat::of(this, SettingsBox(m_box)), false,
                                               zone->at(custom ? custom->instantMs : liveMs()));
    p.spokenTime = time.main + time.dayPeriod;
  }
  if (!m_params.readOnly) {
    p.onChangeStart = [this](double fraction) { write(fraction); };
    p.onChanged = [this](double fraction) { write(fraction); };
    // An empty fraction ends the change by clearing both the custom moment and the focal entity,
    // which returns the cards to live time. onTimeChanged runs in either case, after the store is
    // updated.
    p.onChangeEnd = [this](std::optional<double> fraction) {
      if (fraction) {
        write(*fraction);
      } else if (m_store) {
        m_store->setCustomDateTime(std::nullopt, std::nullopt);
      }
      if (m_params.onTimeChanged) m_params.onTimeChanged();
    };
  }
  // The sun's reach depends on the parameters just set, so the header is told only afterwards.
  m_slider->setParams(std::move(p));
  keepHeaderClearOfSun();
}

// The day is anchored to the moment now shown, so dragging on a card set to another date stays
// near that date instead of jumping to today. The moment is stored with this card's zone and
// entity, which makes the card the focal one. Without a store or a zone a drag changes nothing.
void EntityCard::write(double fraction) {
  if (!m_store || !m_entity->knowsZone()) return;
  const ZonePtr zone = m_entity->location();
  // The day the card shows: a picked moment's, else today's.
  const auto custom = m_store->isCustom() ? m_store->customDateTime() : std::nullopt;
  const ZonedTime moment = dayFractionNear(fraction, *zone, custom ? custom->instantMs : liveMs());
  m_store->setCustomDateTime(ZonedMoment{moment.instantMs, zone}, *m_entity);
}

void EntityCard::onSettingsChanged() { refresh(); }

void EntityCard::wallClockChanged() {
  refreshSlider();
  refreshInk();
}

// An unframed card ignores both its margin and its border radius.
EntityCard::Outline EntityCard::outlineFor(const EntityCardParams& params) {
  if (!params.framed) return {};
  const QMargins margin = params.margin.value_or(
      QMargins(kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin));
  return {QMarginsF(margin), params.borderRadius};
}

QRectF EntityCard::outlineRect() const {
  return QRectF(rect()).marginsRemoved(m_outline->value().margin);
}

void EntityCard::dropPaintCaches() {
  if (m_sky) m_sky->dropPaintCache();
  if (m_slider) m_slider->renderer()->dropPaintCache();
}

bool EntityCard::keepsPaintCaches() const {
  return (m_sky && m_sky->keepsPaintCache()) ||
         (m_slider && m_slider->renderer()->keepsPaintCache());
}

// Uses the margin as animated at this moment, so the hint changes during an outline animation; the
// static variants use the margin at rest.
QSize EntityCard::sizeHint() const {
  return sizeWith(m_params, m_outline->value().margin, verticalDensity());
}

QSize EntityCard::sizeHintFor(const EntityCardParams& params, const QWidget* where) {
  return sizeWith(params, outlineFor(params).margin, verticalDensityOf(params, where));
}

QSize EntityCard::sizeHintAt(const EntityCardParams& params, double verticalDensity) {
  return sizeWith(params, outlineFor(params).margin,
                  params.visualDensity ? params.visualDensity->vertical : verticalDensity);
}

// With the default parameters and density 0 the height is 110 + 8 + 16 + 16 = 150; at density -1
// it is 144. The slider adds nothing, as its height lies within params.height.
QSize EntityCard::sizeWith(const EntityCardParams& params, const QMarginsF& margin,
                           double verticalDensity) {
  const double content = params.height + 6 * verticalDensity + params.bottomWavePadding;
  return {360, int(std::ceil(content + margin.top() + margin.bottom()))};
}

// A margin in mid-animation may be fractional; the aligned rectangle rounds outwards, so the
// children cover the whole outline.
void EntityCard::place() {
  const QRect outline = outlineRect().toAlignedRect();
  const double v = verticalDensity();
  m_sky->setGeometry(outline);
  m_sky->setClipPath(
      outlineRadii().isZero()
          ? QPainterPath()
          : Shapes::roundedSuperellipse(QRectF(QPointF(), outline.size()), outlineRadii()));

  const double sliderHeight = m_params.sliderHeight + 4 * v;
  // With the defaults at density 0 the slider starts 110 - 60 = 50 below the outline's top. An
  // overhang of 10 moves the widget up to 40 and makes it 70 high, so its bottom stays at 110.
  const int sliderTop = outline.top() + int(std::lround(m_params.height + 6 * v - sliderHeight));
  const int overhang = int(std::ceil(m_slider->params().topOverhang));
  m_slider->setGeometry(outline.left(), sliderTop - overhang, outline.width(),
                        int(std::lround(sliderHeight)) + overhang);
  m_header->setGeometry(outline.left(), outline.top(), outline.width(),
                        std::min(m_header->sizeHint().height(), outline.height()));
  // The header's geometry was set just above, so the line's start may have moved. refreshSlider()
  // does not call place(), so this cannot loop.
  if (m_slider->params().selectorLineTop != selectorLineTop()) refreshSlider();
  keepHeaderClearOfSun();
}

void EntityCard::keepHeaderClearOfSun() {
  if (!m_header || !m_slider) return;
  // The sun may reach up under the header; a name running under it would be washed out.
  std::vector<QRectF> reaches;
  // isHidden() is false for a slider whose card has merely not been shown yet, so its reaches
  // count already then. The shift turns slider coordinates into header coordinates. With a hidden
  // slider the empty list replaces any earlier reaches.
  if (!m_slider->isHidden())
    for (const QRectF& reach : m_slider->sunReaches())
      reaches.push_back(reach.translated(m_slider->pos() - m_header->pos()));
  m_header->setKeepClearOf(std::move(reaches));
}

double EntityCard::selectorLineTop() const {
  if (!m_header) return 0;
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. A header covering rows 16
  // to 67 over a slider at y = 66 gives 68 - 66 = 2. A header that ends above the slider gives 0.
  return std::max(0, m_header->geometry().bottom() + 1 - m_slider->y());
}

bool EntityCard::event(QEvent* event) {
  // The header asks for a new height when it is rebuilt; the card has no layout to take it.
  if (event->type() == QEvent::LayoutRequest) place();
  return QWidget::event(event);
}

void EntityCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// A card built before it was placed under its store finds the store here.
void EntityCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_store) {
    resolveStore();
    refresh();
  }
  place();
}

// The card itself paints only its shadows; everything else is drawn by the children above it.
void EntityCard::paintEvent(QPaintEvent*) {
  if (m_params.shadows.isEmpty()) return;
  QPainter painter(this);
  Decoration decoration;
  decoration.shadows = m_params.shadows;
  decoration.shape = Decoration::Shape::roundedSuperellipse;
  decoration.radii = outlineRadii();
  decoration.paint(painter, outlineRect());
}

QMenu* EntityCard::buildContextMenu() {
  if (!m_params.showContextMenu) return nullptr;
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* menu = new QMenu(this);
  menu->setObjectName("EntityCardMenu");
  applyMenuPalette(menu, ThemeProvider::colorSchemeOf(this));
  // The tap is put off through postFrame, and m_params is read only then, so parameters set in the
  // meantime apply.
  menu->addAction(texts.entityUiViewDetails(), this, [this] {
    postFrame(this, [this] {
      if (m_params.onTap) m_params.onTap();
    });
  });
  menu->addAction(texts.entityUiShare(), this,
                  [this] { IntentActions::maybeInvoke(this, ShareEntityIntent{*m_entity}); });
  return menu;
}

void EntityCard::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = buildContextMenu();
  // Ignoring the event passes it on to the parent widget, which may have a menu of its own.
  if (!menu) return event->ignore();
  // The menu is a child of the card, so without this each one opened would stay in memory until
  // the card is destroyed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

// The header lies over the slider's upper part and lets presses through: one that reaches the
// card there goes on to the slider, with the moves and the release after it.
bool EntityCard::forwardToSlider(QMouseEvent* event) {
  // The slider's own presses and an ignored copy come back up here: never send them again.
  if (!m_slider || m_sendingToSlider) return false;
  QMouseEvent copy(event->type(), event->position() - QPointF(m_slider->pos()),
                   event->scenePosition(), event->globalPosition(), event->button(),
                   event->buttons(), event->modifiers(), event->pointingDevice());
  copy.setTimestamp(event->timestamp());
  // Starts unaccepted, so that the return value tells whether the slider took the event.
  copy.setAccepted(false);
  m_sendingToSlider = true;
  QCoreApplication::sendEvent(m_slider, &copy);
  m_sendingToSlider = false;
  return copy.isAccepted();
}

// When the slider takes the press, the event stays accepted and Qt sends the following moves and
// the release to the card, which passes them on. Otherwise the base class ignores the press and it
// goes on to the parent.
void EntityCard::mousePressEvent(QMouseEvent* event) {
  m_forwardingToSlider = sliderAt(event->position().toPoint()) && forwardToSlider(event);
  if (!m_forwardingToSlider) QWidget::mousePressEvent(event);
}

// The second press of a double click comes as its own event, after the first release.
void EntityCard::mouseDoubleClickEvent(QMouseEvent* event) {
  m_forwardingToSlider = sliderAt(event->position().toPoint()) && forwardToSlider(event);
  if (!m_forwardingToSlider) QWidget::mouseDoubleClickEvent(event);
}

bool EntityCard::sliderAt(QPoint at) const {
  return m_slider && m_slider->boxGeometry().contains(at);
}

void EntityCard::mouseMoveEvent(QMouseEvent* event) {
  if (m_forwardingToSlider && forwardToSlider(event)) return;
  QWidget::mouseMoveEvent(event);
}

void EntityCard::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_forwardingToSlider) return QWidget::mouseReleaseEvent(event);
  // buttons() no longer holds the button just released. With left and right both down, releasing
  // one keeps the forwarding on until the other is released too.
  if (event->buttons() == Qt::NoButton) m_forwardingToSlider = false;
  forwardToSlider(event);
}

}  // namespace meridale
