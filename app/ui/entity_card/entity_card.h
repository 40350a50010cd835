#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/ui/entity_card/entity_card_header.h"
#include "app/ui/kit/decoration.h"
#include "app/ui/kit/settings_box_listener_mixin.h"
#include "app/utils/wall_clock_state_mixin.h"
#include "packages/core/entity.h"
#include "packages/tamsel_ui/animated_value.h"

class QMenu;

namespace meridale {

class Sky;
class SunlightSlider;
class TimeControlsStore;
class WidgetObserver;

/// The parameters of an entity card. Every place that shows a card sets the sizes it needs.
struct EntityCardParams {
  /// Called at the end of every slider change, the store already updated, and after a picked
  /// time when `onTimePicked` is absent.
  std::function<void()> onTimeChanged;
  std::function<void()> onTimePicked;
  /// Called whenever the picker sheet has closed, while the card is still shown.
  std::function<void()> onTimePickerClosed;
  /// A tap on the title area, and "View details".
  std::function<void()> onTap;
  /// From the card's top to the bottom of the slider, at standard density.
  double height = 110;
  double sliderHeight = 60;
  double topWavePadding = 0;
  /// Also the free space kept below the slider.
  double bottomWavePadding = 8;
  bool hideTimeDifference = false;
  bool clockOnly = false;
  bool showSky = true;
  bool framed = true;
  bool safeAreaBottom = false;
  CornerRadii borderRadius{16, 16, 16, 16};
  /// Shown instead of the clock; the card takes ownership.
  QWidget* trailing = nullptr;
  /// While framed; none is 16 on every side.
  std::optional<QMargins> margin{};
  double horizontalPadding = 16;
  std::optional<VisualDensity> visualDensity{};
  bool readOnly = false;
  /// A tap on the clock opens the date-time picker, unless read-only.
  bool clockOpensPicker = true;
  bool showSolarEvents = true;
  /// None takes the nearest store provided above the card.
  TimeControlsStore* timeControls = nullptr;
  std::optional<QString> title{};
  bool showContextMenu = false;
  QList<Decoration::Shadow> shadows{};
};

/// An entity's day on one card: its sky behind, its header on top and a sunlight slider across
/// the bottom. The card reads and writes its screen's time controls store: a drag sets a custom
/// moment with this entity as focal entity, and every card of the screen follows.
class EntityCard : public QWidget, public WallClockStateMixin, public SettingsBoxListenerMixin {
  Q_OBJECT
 public:
  static constexpr qint64 kOutlineMs = 300;

  /// `settings` is the open "settings" box.
  EntityCard(Entity entity, EntityCardParams params, Box& settings, QWidget* parent = nullptr);
  ~EntityCard() override;

  /// New parameters, as when the owner rebuilds the card. A new entity makes a new slider, a
  /// new entity id a new sky.
  void setParams(Entity entity, EntityCardParams params);
  const Entity& entity() const { return *m_entity; }
  const EntityCardParams& params() const { return m_params; }

  /// The store in use: the given one, else the nearest provided above the card once shown.
  TimeControlsStore* store() const;
  EntityCardHeader* header() const { return m_header; }
  SunlightSlider* slider() const { return m_slider; }
  Sky* sky() const { return m_sky; }
  /// Whether the card is in sight. Out of sight (a list row scrolled away) it stops following
  /// its store, so that a scrub costs it nothing; back in sight it catches up at once, before
  /// its next paint. A card is in sight until told otherwise.
  void setInSight(bool inSight);
  bool isInSight() const { return m_inSight; }
  /// Lets go of what the sky and the slider keep for painting, for a card far from view; the
  /// next paint makes it again.
  void dropPaintCaches();
  /// Whether the sky or the slider keeps pictures for painting.
  bool keepsPaintCaches() const;
  /// The card's outline in its own coordinates: inside the margin while framed. A change of
  /// `framed`, `margin` or `borderRadius` moves it over 300 ms.
  QRectF outlineRect() const;
  /// The corners shown now: `borderRadius` while framed, square otherwise.
  CornerRadii outlineRadii() const { return m_outline->value().radii; }

  /// A new context menu with "View details" and "Share", owned by the card; null when the card
  /// has no menu. A secondary click pops one up.
  QMenu* buildContextMenu();

  QSize sizeHint() const override;
  /// The size hint of a card with `params` in `where` (which gives the theme's density),
  /// with its outline at rest: what a row holds for a card it has not made yet.
  static QSize sizeHintFor(const EntityCardParams& params, const QWidget* where);
  /// The same at the theme density `verticalDensity`, for a caller that knows it.
  static QSize sizeHintAt(const EntityCardParams& params, double verticalDensity);

 protected:
  void onSettingsChanged() override;
  void wallClockChanged() override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Hands a press that came through the header over the slider, and what follows it, to the
  // slider. False when the slider does not take it.
  bool forwardToSlider(QMouseEvent* event);
  bool sliderAt(QPoint at) const;
  double verticalDensity() const;
  static double verticalDensityOf(const EntityCardParams& params, const QWidget* where);
  EntityCardHeaderParams headerParams() const;
  void resolveStore();
  void refresh();
  void refreshSky();
  void refreshSlider();
  // The header's text colour for the sky behind it at the shown moment.
  void refreshInk();
  void makeSlider();
  void makeSky();
  void place();
  // Where the slider's line starts, below the header, in the slider's own coordinates.
  double selectorLineTop() const;
  void keepHeaderClearOfSun();
  std::int64_t liveMs() const;
  void write(double fraction);
  bool m_forwardingToSlider = false;
  bool m_sendingToSlider = false;

  // Margin and corners, animated together.
  struct Outline {
    QMarginsF margin;
    CornerRadii radii;
    friend bool operator==(const Outline&, const Outline&) = default;
  };
  Outline targetOutline() const { return outlineFor(m_params); }
  static Outline outlineFor(const EntityCardParams& params);
  static QSize sizeWith(const EntityCardParams& params, const QMarginsF& margin,
                        double verticalDensity);

  std::optional<Entity> m_entity;  // entities are not assignable; always set
  EntityCardParams m_params;
  Box& m_box;
  QPointer<TimeControlsStore> m_store;
  Sky* m_sky = nullptr;
  SunlightSlider* m_slider = nullptr;
  EntityCardHeader* m_header = nullptr;
  WidgetObserver* m_observer = nullptr;
  std::unique_ptr<AnimatedValue<Outline>> m_outline;
  bool m_inSight = true;
  // The store's revision the card last showed.
  quint64 m_shownRevision = 0;
};

}  // namespace meridale
