/*
 * Builds a card that sums up a tag group: a sunlight slider with the members' avatars, the tag
 * title, the average and median times, small cards for small groups and a branding tile, all in
 * front of a sky. The constructor works out the group's times once and builds everything from
 * them. After that the card mainly manages its height: a change in the content starts an
 * animation, each step of which changes the size hint that the surrounding layout asks for.
 */
#include "app/pages/entity/share/bulk_entity_tag_passport_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/share/entity_passport_card.h"
#include "app/pages/entity/share/entity_passport_utils.h"
#include "app/pages/entity/share/passport_tiles.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/entity/entity_avatar.h"
#include "app/ui/sky/sky.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/core/date_time_helper_ext.h"
#include "packages/tamsel_ui/animated_value.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/transform_effect.h"
#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

// Takes theme and font from a separate widget because the label has no parent until a layout
// adopts it.
QLabel* groupLabel(const QString& text, double px, int weight, const QColor& color,
                   const QWidget* themed) {
  auto* label = new QLabel(text);
  QFont font(ThemeProvider::themeOf(themed).fontFamily);
  font.setPixelSize(qRound(px));
  font.setWeight(fontWeightForAxis(weight));
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QWidget* verticalDivider(const QWidget* themed) {
  auto* line = new QWidget;
  line->setFixedSize(1, 24);
  // A plain QWidget paints its window color only when this is on; without it the line would not
  // show.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, ThemeProvider::themeOf(themed).divider);
  line->setPalette(palette);
  return line;
}

// Turns the instant into a date with the zone's UTC offset at that very instant, so daylight
// saving is respected. With an offset of 7200 seconds, midnight UTC reads as 02:00.
QDateTime groupMomentAt(const ZonedMoment& moment) {
  const ZonedTime at = moment.zone->at(moment.instantMs);
  return QDateTime::fromMSecsSinceEpoch(at.instantMs, Qt::OffsetFromUTC,
                                        int(at.period.offset.count()));
}

}  // namespace

BulkEntityTagPassportCard::BulkEntityTagPassportCard(std::vector<std::string> tags,
                                                     std::vector<Entity> entities,
                                                     const ShareEnvironment& environment,
                                                     QWidget* parent)
    : QWidget(parent) {
  const std::optional<Entity> user = environment.user ? environment.user() : std::nullopt;
  // The group's times, the zone and the sky's location all come from the user, so the card cannot
  // be built without one.
  if (!user) throw std::logic_error("A tag group card needs the signed-in user.");
  Box& box = *environment.settings;
  const SettingsBox settings(box);
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);

  // A fresh store: the group is always shown at the present moment.
  auto* provider = new EffectiveTimeControlsProvider(
      nullptr, [zone = user->knowsZone() ? user->location() : ZoneDatabase::utc()] { return zone; },
      this);
  // The slider, the labels, the small cards and the sky below all draw on this one result, so they
  // agree with each other.
  m_info = EntityPassportUtils::calculateGroupInfo(entities, &provider->store(), *user);

  auto* content = new QWidget(provider);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  SunlightSliderParams slider;
  slider.fixedTime = 0;
  slider.height = kSliderHeight;
  slider.topWavePadding = 0;
  slider.bottomWavePadding = 0;
  for (const GroupTimePoint& point : m_info.points)
    slider.fixedTimes.push_back(SunTime{point.value, point.label});
  slider.median = toRange(m_info.median.zone->at(m_info.median.instantMs));
  slider.average = toRange(m_info.average.zone->at(m_info.average.instantMs));
  for (const Entity& member : m_info.sortedEntities)
    slider.sunWidgets.push_back(new EntityAvatar(member, 6, content));
  m_slider = new SunlightSlider(std::move(slider), box, content);
  m_slider->setFixedHeight(kSliderHeight);
  column->addWidget(m_slider);

  column->addSpacing(24);
  auto* title =
      groupLabel(EntityPassportUtils::constructTagTitle(tags), 18, 700, colors.onSurface, this);
  title->setObjectName("tagTitle");
  title->setContentsMargins(16, 0, 16, 0);
  column->addWidget(title);

  const QColor dimmed = withOpacity(colors.onSurface, 0.7);
  // Builds one half of the time row and hands its value label back through the reference, which is
  // how m_average and m_median get set. Equal stretches at both ends keep the text centered.
  const auto half = [&](const QString& label, const ZonedMoment& moment, QLabel*& value) {
    value =
        groupLabel(EntityPassportUtils::formattedTime(moment.zone->at(moment.instantMs), settings),
                   12, 400, dimmed, this);
    auto* tile = new QWidget;
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(groupLabel(label, 14, 400, dimmed, this));
    row->addWidget(value);
    row->addStretch(1);
    return tile;
  };
  auto* halves = new QHBoxLayout;
  halves->setContentsMargins(0, 8, 0, 8);
  halves->setSpacing(0);
  // Both halves have stretch 1 and the divider 0, so the divider stays in the middle whatever the
  // text lengths.
  halves->addWidget(half(texts.entityUiAverageTime(), m_info.average, m_average), 1);
  halves->addWidget(verticalDivider(this), 0, Qt::AlignVCenter);
  halves->addWidget(half(texts.entityUiMedianTime(), m_info.median, m_median), 1);
  column->addLayout(halves);
  column->addSpacing(8);

  // A group above the limit gets no small cards at all, rather than the first few.
  if (m_info.sortedEntities.size() <= kMaxMiniCards) {
    for (const Entity& member : m_info.sortedEntities) {
      EntityPassportCardParams mini;
      mini.rounded = true;
      mini.visualDensity = VisualDensity{-2, -2};
      mini.height = 110;
      mini.readOnly = true;
      // Sharing the store keeps the small cards at the same moment as the rest of the card.
      mini.store = &provider->store();
      auto* card = new EntityPassportCard(member, mini, environment, content);
      card->setContentsMargins(8, 0, 8, 8);
      column->addWidget(card);
    }
  }
  column->addWidget(new EntityPassportBrandingTile(content));
  column->addSpacing(8);

  SkyParams sky;
  // The sky shows the time of day at the group's average moment.
  sky.time = groupMomentAt(m_info.average);
  sky.location = user->userLocation()->copyWithCoords(std::nullopt, std::nullopt);
  sky.transition = NoneSkyTransition{};
  sky.useMinGradientHeight = false;
  sky.opacity = 1;
  sky.muted = false;
  m_sky = new Sky(content, std::move(sky), provider);
  m_sky->setGraphicsEffect(new TransformEffect(m_sky));
  // The rounded clip depends on the sky's size, so the card watches for its resizes.
  m_sky->installEventFilter(this);
  provider->layout()->addWidget(m_sky);
  m_content = provider;
  m_height = std::make_unique<AnimatedValue<double>>(
      AnimationClock::of(this), 0.0, [](double a, double b, double t) { return a + (b - a) * t; },
      kResizeMs, Curves::easeInOutQuart());
  // Each animation step makes the parent layout ask for sizeHint() again, which returns the
  // current animated height.
  m_height->onChanged([this](const double&) { updateGeometry(); });
  // The first height is set at once; animating it would make the card grow from 0.
  followContentHeight(false);
}

// The unique_ptr in m_height needs the complete AnimatedValue type where the destructor is
// generated, as it is here.
BulkEntityTagPassportCard::~BulkEntityTagPassportCard() = default;

QSize BulkEntityTagPassportCard::sizeHint() const {
  return {m_content->sizeHint().width(), int(std::lround(m_height->value()))};
}

// Gives the content its new height immediately and lets the card's own height catch up. If the
// content grows from 400 to 520, it is laid out at 520 at once while the size hint runs from 400
// to 520 over kResizeMs.
void BulkEntityTagPassportCard::followContentHeight(bool animate) {
  const int natural = m_content->sizeHint().height();
  // Layout requests also come when the height has not changed; they must not restart the
  // animation.
  if (natural == m_contentHeight) return;
  m_contentHeight = natural;
  if (animate)
    m_height->animateTo(natural);
  else
    m_height->jumpTo(natural);
  m_content->setGeometry(0, 0, width(), m_contentHeight);
  updateGeometry();
}

// No layout of the card manages the content, so a change in the content's size hint arrives here
// as a layout request.
bool BulkEntityTagPassportCard::event(QEvent* event) {
  // The content keeps its natural height and is cut by the card while the card follows it.
  if (event->type() == QEvent::LayoutRequest) followContentHeight(true);
  return QWidget::event(event);
}

void BulkEntityTagPassportCard::resizeEvent(QResizeEvent*) {
  // Only the width follows the card. Using the card's height here would squeeze the content during
  // the animation.
  m_content->setGeometry(0, 0, width(), m_contentHeight);
}

QString BulkEntityTagPassportCard::averageText() const { return m_average->text(); }
QString BulkEntityTagPassportCard::medianText() const { return m_median->text(); }

QList<EntityPassportCard*> BulkEntityTagPassportCard::miniCards() const {
  // Searches all levels, since the small cards sit deep inside the content; the list is empty for
  // a group above the limit.
  return findChildren<EntityPassportCard*>();
}

bool BulkEntityTagPassportCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_sky && event->type() == QEvent::Resize) clip();
  // The resize is passed on, not consumed, so the sky still handles it itself.
  return QWidget::eventFilter(watched, event);
}

void BulkEntityTagPassportCard::clip() { clipToRoundedCorners(m_sky, kRadius); }

}  // namespace meridale
