/*
 * Shows the entities that share a set of tags as one card: a sky behind a header, a mode switch, a
 * clock and a day slider with the members as its suns. Changes of parameters, time controls,
 * settings and wall clock all lead to refresh, which recomputes the group and hands the results to
 * the children. Geometry goes separately through place, which fits the sky and the content into
 * the outline left by the animated margin. The slider's spoken text is read back from the title
 * and the clock, so those two are always filled first.
 */
#include "app/ui/tag_group_card/full_bulk_tag_entity_card.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/entity_card/header_labels.h"
#include "app/ui/intents/intent_actions.h"
#include "app/ui/intents/share_bulk_tag_entity_intent.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/sky/sky.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/tag_group_card/average_median_clock.h"
#include "app/ui/tag_group_card/average_median_switch.h"
#include "app/ui/tag_group_card/avatar_stack.h"
#include "app/ui/tag_group_card/tag_group_members.h"
#include "app/ui/tags/group_info.h"
#include "app/ui/tags/tag_clock_mode.h"
#include "app/ui/theme/menu_palette.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/core/date_time_helper_ext.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

namespace {

constexpr int kGroupBadgeSize = 32;
constexpr int kGroupBubbleSize = 14;
constexpr int kGroupPadding = 16;

// The header row runs its tap on a click that ends inside it, on the next turn of the event
// loop: the tap usually removes the card, which must not happen inside its own event.
class TagGroupHeaderRow : public QWidget {
 public:
  std::function<void()> onTap;

 protected:
  // Accepting the press makes this row receive the release; an ignored press would go on to the
  // parent and take the release with it.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      QTimer::singleShot(0, this, [this] {
        // Tested again because onTap may have been cleared since the release. With the row as the
        // timer's context, the call is dropped if the row is deleted first.
        if (onTap) onTap();
      });
  }
};

// A label on a small rounded chip of the on-surface colour at a fifth.
class TagGroupCountChip : public QLabel {
 public:
  TagGroupCountChip() {
    setContentsMargins(6, 1, 6, 1);
    setAlignment(Qt::AlignCenter);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(ThemeProvider::colorSchemeOf(this).onSurface, 0.2));
    // Half the height makes the ends full half circles: a chip 17 high gets a radius of 8.5.
    const double radius = height() / 2.0;
    painter.drawRoundedRect(rect(), radius, radius);
    // Ended before QLabel paints, since a widget can have only one active painter at a time.
    painter.end();
    QLabel::paintEvent(event);
  }
};

QString groupText(const std::string& s) { return QString::fromStdString(s); }

// Read out as the header and the clock show it: the group, its average or median time.
void speakAs(SunlightSliderParams& slider, const QString& title, AverageMedianClock* clock) {
  slider.spokenName = title;
  // Takes the text the clock shows at this moment, so the clock must have its new time before this
  // is called.
  const ClockTimeText& time = clock->clock()->timeText();
  slider.spokenTime = time.main + time.dayPeriod;
}

}  // namespace

// The tag glyph on a circle; from two tags on, a bubble at the top end corner counts them.
class TagGroupBadge : public QWidget {
 public:
  TagGroupBadge() {
    setFixedSize(kGroupBadgeSize, kGroupBadgeSize);
    m_icon = new KitIcon("local_offer", 18, {}, this);
    m_icon->setGeometry((kGroupBadgeSize - 18) / 2, (kGroupBadgeSize - 18) / 2, 18, 18);
    m_bubble = new QLabel(this);
    m_bubble->setAlignment(Qt::AlignCenter);
    m_bubble->hide();
  }

  void setContent(std::optional<QString> count, const ColorScheme& colors, const QFont& font) {
    m_circle = withOpacity(colors.onSurface, 0.1);
    m_icon->setColor(colors.onSurface);
    m_bubble->setVisible(count.has_value());
    if (!count) return update();
    m_bubble->setText(*count);
    m_bubble->setFont(font);
    m_bubble->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; padding: 0 3px; }")
            .arg(colors.onSurface.name(QColor::HexArgb), colors.surface.name(QColor::HexArgb))
            .arg(kGroupBubbleSize / 2));
    // Never narrower than it is high, so a short count sits in a 14 by 14 circle of radius 7. A
    // text that needs 20 gives a pill at x = 32 - 20 = 12, or at 0 right to left.
    const int width = std::max(kGroupBubbleSize, m_bubble->sizeHint().width());
    const int x = isRightToLeft() ? 0 : kGroupBadgeSize - width;
    m_bubble->setGeometry(x, 0, width, kGroupBubbleSize);
    m_bubble->raise();
    update();
  }
  // Asks isHidden and not isVisible, so the count can be read before the card itself is on screen.
  QString bubbleText() const { return m_bubble->isHidden() ? QString() : m_bubble->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_circle);
    // The inset of one pixel keeps the smoothed edge inside the widget.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }

 private:
  KitIcon* m_icon;
  QLabel* m_bubble;
  QColor m_circle;
};

FullBulkTagEntityCard::FullBulkTagEntityCard(FullBulkTagEntityCardParams params, Box& settings,
                                             QWidget* parent)
    : QWidget(parent),
      WallClockStateMixin(this),
      SettingsBoxListenerMixin(this, settings),
      m_box(settings) {
  // Set first, because the margin, the observer and refresh below all read m_params.
  m_params.emplace(std::move(params));
  // The first use of the mode reads the stored choice.
  const SettingsBox typed(settings);
  // Has to come before buildContent, whose switch already asks for the mode without naming a box.
  inMemoryTagMode(&typed);

  // Moves each side on its own in a straight line: from 8 to 16 it stands at 10 when t is 0.25.
  m_margin = std::make_unique<AnimatedValue<QMarginsF>>(
      AnimationClock::of(this), QMarginsF(m_params->margin),
      [](const QMarginsF& a, const QMarginsF& b, double t) { return a + (b - a) * t; }, kMarginMs,
      Curves::easeInOutQuart());
  // Each step changes both the height the card asks for and the place of its content.
  m_margin->onChanged([this](const QMarginsF&) {
    updateGeometry();
    place();
  });
  // The sources that lead to refresh are started only once the children it fills exist.
  buildContent();
  observeTimeControls();
  initWallClock();
  initSettingsListener();
  refresh();
}

FullBulkTagEntityCard::~FullBulkTagEntityCard() {
  disposeWallClock();
  disposeSettingsListener();
}

void FullBulkTagEntityCard::buildContent() {
  // Made before the content so that it lies beneath it: siblings stack in the order of their
  // creation.
  m_sky = new Sky(nullptr, {}, this);
  m_sky->setAttribute(Qt::WA_TransparentForMouseEvents);

  m_content = new QWidget(this);
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(kGroupPadding, 0, kGroupPadding, 0);
  top->setSpacing(8);
  auto* block = new QVBoxLayout;
  block->setSpacing(6);

  auto* headerRow = new TagGroupHeaderRow;
  // Looks the callback up at the time of the tap, so one replaced through setParams takes effect
  // without rebuilding the row.
  headerRow->onTap = [this] {
    if (m_params->onHeaderTap) m_params->onHeaderTap();
  };
  headerRow->setCursor(Qt::PointingHandCursor);
  m_headerRow = headerRow;
  auto* header = new QHBoxLayout(headerRow);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  m_badge = new TagGroupBadge;
  m_title = new entity_card::ElidedLabel;
  m_memberCount = new TagGroupCountChip;
  header->addWidget(m_badge);
  header->addWidget(m_title, 0, Qt::AlignVCenter);
  header->addWidget(m_memberCount, 0, Qt::AlignVCenter);
  header->addStretch();
  block->addWidget(headerRow);

  m_switch = new AverageMedianSwitch;
  block->addWidget(m_switch);
  block->addStretch();
  top->addLayout(block, 1);

  m_clock = new AverageMedianClock(m_box);
  top->addWidget(m_clock, 1, Qt::AlignTop);
  column->addLayout(top);

  // An empty box holds the slider's place in the column. The slider itself is outside the layout,
  // because it reaches above this box, and it follows the box through eventFilter and placeSlider.
  m_sliderBox = new QWidget;
  m_sliderBox->setFixedHeight(kSliderHeight);
  m_sliderBox->installEventFilter(this);
  column->addWidget(m_sliderBox);
  // Under the rows above it: where it reaches up beneath them they keep their presses.
  m_slider = new SunlightSlider({}, m_box, m_content);
  m_slider->lower();
  m_suns = new AvatarStack(kAvatarRadius, m_slider);
  // After the clock's own reaction: the slider reads out the time the clock now shows.
  connect(&inMemoryTagMode(), &TagModeHolder::modeChanged, this, [this] {
    // Only the spoken time depends on the mode. The suns and both markers stay as they are, so the
    // parameters are copied and changed instead of running refresh.
    SunlightSliderParams slider = m_slider->params();
    speakAs(slider, m_title->text(), m_clock);
    m_slider->setParams(std::move(slider));
  });
}

// Box and slider are both children of m_content, so the box's geometry can be used as it is. An
// overhang of 10.2 is rounded up to 11: for a box at y = 50 the slider starts at 39 and is 11
// higher than the box.
void FullBulkTagEntityCard::placeSlider() {
  const QRect box = m_sliderBox->geometry();
  const int overhang = int(std::ceil(m_slider->params().topOverhang));
  m_slider->setGeometry(box.adjusted(0, -overhang, 0, 0));
}

bool FullBulkTagEntityCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_sliderBox && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    placeSlider();
  return QWidget::eventFilter(watched, event);
}

void FullBulkTagEntityCard::observeTimeControls() {
  // Nothing to do when the controls are the same and already observed, or when there were none and
  // still are none.
  if (m_observed == m_params->timeControls && (m_observer || !m_observed)) return;
  delete m_observer;
  m_observer = nullptr;
  m_observed = m_params->timeControls;
  if (!m_observed) return;
  m_observer = new WidgetObserver(
      this,
      [this] {
        // The values are thrown away: the reads are made for the observer's sake, and refresh
        // fetches what it needs itself.
        if (!m_observed) return;
        (void)m_observed->customDateTime();
        (void)m_observed->isCustom();
      },
      [this] { refresh(); });
}

void FullBulkTagEntityCard::setParams(FullBulkTagEntityCardParams params) {
  m_params.emplace(std::move(params));
  m_margin->animateTo(QMarginsF(m_params->margin));
  observeTimeControls();
  refresh();
  // Needed for a new border radius, which refresh does not apply and which an unchanged margin
  // would not bring about.
  place();
}

void FullBulkTagEntityCard::refresh() {
  const Entity& me = m_params->me;
  // Kept beyond this call, as the context menu shares these members.
  m_members = tagGroupMembers(m_params->entities, m_params->tagSlots, m_params->tags);
  const GroupInfo info =
      calculateGroupInfo(m_members, m_params->timeControls, me, currentTime().toMSecsSinceEpoch());
  // The header and the clock come before the slider, since speakAs below reads the title and the
  // time from them.
  refreshHeader();
  m_clock->setMoments(info.average, info.median);

  SunlightSliderParams slider;
  for (const GroupTimePoint& point : info.points)
    slider.fixedTimes.push_back({point.value, point.label});
  // The stack pairs suns and members by index, so sortedEntities must run in the order of
  // info.points. It is filled before the slider gets the points, so the counts already match.
  m_suns->setEntities(info.sortedEntities);
  slider.sunStack = m_suns;
  slider.average = toRange(info.average.zone->at(info.average.instantMs));
  slider.median = toRange(info.median.zone->at(info.median.instantMs));
  slider.height = kSliderHeight;
  slider.topWavePadding = 0;
  slider.bottomWavePadding = 0;
  slider.sunSize = kAvatarRadius;
  // The wave peaks at the box's top: a sun there, with its glow, shows whole above it.
  slider.topOverhang = SunlightSlider::peakOverhang(slider.topWavePadding, slider.sunSize);
  speakAs(slider, m_title->text(), m_clock);
  m_slider->setParams(std::move(slider));
  // The overhang may have changed while the box stayed put, in which case no move or resize event
  // would place the slider.
  placeSlider();

  SkyParams sky;
  // The sky follows the average in both modes; switching to the median changes the clock, not the
  // sky.
  const ZonedTime average = info.average.zone->at(info.average.instantMs);
  // Qt takes the offset in seconds, 7200 for two hours ahead of UTC. It is the zone's offset at
  // the average itself, so daylight saving is included.
  sky.time = QDateTime::fromMSecsSinceEpoch(average.instantMs, Qt::OffsetFromUTC,
                                            int(average.period.offset.count()));
  sky.location = me.userLocation()->copyWithCoords(std::nullopt, std::nullopt);
  m_sky->setParams(std::move(sky));
}

void FullBulkTagEntityCard::refreshHeader() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const ColorScheme& colors = theme.colors;
  const auto& tags = m_params->tags;
  // Without a localization scope numbers are written as plain digits and the title for several
  // tags stays empty; showEvent runs this again in the final tree.
  const bool scoped = LocalizationScope::find(this) != nullptr;
  const SettingsBox settings(m_box);
  const auto integer = [&](std::int64_t n) {
    return scoped ? AppNumberFormat::of(this, &settings).integer(n) : QString::number(n);
  };

  QString title;
  // Several tags share one general title, a single tag gives its own name, and no tags leave the
  // title empty.
  if (tags.size() >= 2) {
    if (scoped) title = AppLocalizations::of(this).entityUiMultipleTags();
  } else if (!tags.empty()) {
    title = groupText(tags.front());
  }
  m_title->setText(title);
  m_title->setStyle(AppTheme::TextStyle{16, 500, 0, 1.0, {}}.font(theme.fontFamily),
                    colors.onSurface);

  const QFont small = AppTheme::TextStyle{10, 500, 0, 1.0, {}}.font(theme.fontFamily);
  m_badge->setContent(
      tags.size() >= 2 ? std::optional(integer(std::int64_t(tags.size()))) : std::nullopt, colors,
      small);

  m_memberCount->setText(integer(m_members.size()));
  m_memberCount->setFont(AppTheme::TextStyle{11, 500, 0, 1.0, {}}.font(theme.fontFamily));
  QPalette palette = m_memberCount->palette();
  palette.setColor(QPalette::WindowText, colors.onSurface);
  m_memberCount->setPalette(palette);
}

QString FullBulkTagEntityCard::title() const { return m_title->text(); }
QString FullBulkTagEntityCard::bubbleText() const { return m_badge->bubbleText(); }
QString FullBulkTagEntityCard::memberCountText() const { return m_memberCount->text(); }

// Uses the margin as it stands in the running animation, not its target, so the card glides to a
// new margin.
QRectF FullBulkTagEntityCard::outlineRect() const {
  return QRectF(rect()).marginsRemoved(m_margin->value());
}

QSize FullBulkTagEntityCard::sizeHint() const {
  const QMarginsF margin = m_margin->value();
  const int content = m_content->sizeHint().height();
  // Rounded up so that a fractional margin on its way does not cut the content: 150 with margins
  // of 8.5 and 8.2 asks for 167.
  return {360, int(std::ceil(content + margin.top() + margin.bottom()))};
}

void FullBulkTagEntityCard::place() {
  // Widened to whole pixels, and used for both children so that sky and content cover the same
  // area.
  const QRect outline = outlineRect().toAlignedRect();
  m_sky->setGeometry(outline);
  const double r = m_params->borderRadius;
  // The path is in the sky's own coordinates, hence the origin at zero and not at the outline's
  // corner.
  m_sky->setClipPath(
      r > 0 ? Shapes::roundedSuperellipse(QRectF(QPointF(), outline.size()), {r, r, r, r})
            : QPainterPath());
  m_content->setGeometry(outline);
}

void FullBulkTagEntityCard::onSettingsChanged() { refresh(); }

void FullBulkTagEntityCard::wallClockChanged() { refresh(); }

bool FullBulkTagEntityCard::event(QEvent* event) {
  // Only the header holds texts set by the card itself; the switch reacts to this event on its
  // own.
  if (event->type() == QEvent::LanguageChange) refreshHeader();
  return QWidget::event(event);
}

void FullBulkTagEntityCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void FullBulkTagEntityCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Texts and colours come from the tree the card is shown in.
  refreshHeader();
  place();
}

QMenu* FullBulkTagEntityCard::buildContextMenu() {
  // A group without members has nothing to share and gets no menu; contextMenuEvent then ignores
  // the event, which passes it to the parent.
  if (m_members.isEmpty()) return nullptr;
  auto* menu = new QMenu(this);
  applyMenuPalette(menu, ThemeProvider::colorSchemeOf(this));
  menu->setObjectName("TagGroupCardMenu");
  // Tags and members are read when the action is chosen, so a refresh while the menu is open
  // changes what is shared.
  menu->addAction(AppLocalizations::of(this).entityUiShare(), this, [this] {
    IntentActions::maybeInvoke(
        this, ShareBulkTagEntityIntent{m_params->tags,
                                       std::vector<Entity>(m_members.begin(), m_members.end())});
  });
  return menu;
}

void FullBulkTagEntityCard::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = buildContextMenu();
  if (!menu) return event->ignore();
  // popup returns at once, so the menu has to delete itself on closing. One taken straight from
  // buildContextMenu lives as long as the card unless its caller deletes it.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

}  // namespace meridale
