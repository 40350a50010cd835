#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/kit/settings_box_listener_mixin.h"
#include "app/utils/wall_clock_state_mixin.h"
#include "packages/core/account.h"
#include "packages/core/entity.h"
#include "packages/tamsel_ui/animated_value.h"

class QLabel;
class QMenu;

namespace meridale {

class AverageMedianClock;
class AvatarStack;
class AverageMedianSwitch;
class Box;
namespace entity_card {}
class Sky;
class SunlightSlider;
class TagGroupBadge;
class TimeControlsStore;
class WidgetObserver;
namespace entity_card {
class ElidedLabel;
}

/// What a tag group card shows: the selected tags and the candidates it picks its members from.
struct FullBulkTagEntityCardParams {
  /// In selection order.
  std::vector<std::string> tags;
  QMargins margin;
  double borderRadius = 0;
  /// The candidates in display order.
  QList<Entity> entities;
  /// The account's tags by entity id.
  TagSlots tagSlots;
  /// The user's own entity.
  Entity me;
  /// The screen's time controls; none shows now.
  TimeControlsStore* timeControls = nullptr;
  /// A tap anywhere on the header row.
  std::function<void()> onHeaderTap;
};

/// A tag group on one card: the members (the candidates carrying any selected tag) as suns on a
/// read-only sunlight slider, the group's average or median time as a clock, and the sky of the
/// average moment behind. It follows the minute clock and the time controls; a secondary click
/// offers to share the group while it has members.
class FullBulkTagEntityCard : public QWidget,
                              public WallClockStateMixin,
                              public SettingsBoxListenerMixin {
  Q_OBJECT
 public:
  static constexpr qint64 kMarginMs = 300;
  static constexpr int kSliderHeight = 56;
  static constexpr double kAvatarRadius = 6;

  /// `settings` is the open "settings" box.
  FullBulkTagEntityCard(FullBulkTagEntityCardParams params, Box& settings,
                        QWidget* parent = nullptr);
  ~FullBulkTagEntityCard() override;

  /// New parameters, as when the owner rebuilds the card; a new margin animates.
  void setParams(FullBulkTagEntityCardParams params);
  const FullBulkTagEntityCardParams& params() const { return *m_params; }

  const QList<Entity>& members() const { return m_members; }
  QString title() const;
  /// The number in the badge's bubble; empty while it has none.
  QString bubbleText() const;
  QString memberCountText() const;
  QWidget* headerRow() const { return m_headerRow; }
  AverageMedianSwitch* modeSwitch() const { return m_switch; }
  AverageMedianClock* clock() const { return m_clock; }
  SunlightSlider* slider() const { return m_slider; }
  /// The members' avatars on the slider, one widget for all.
  AvatarStack* suns() const { return m_suns; }
  Sky* sky() const { return m_sky; }
  /// The card's outline inside the margin shown now.
  QRectF outlineRect() const;

  /// A new context menu with "Share", owned by the card; null while the group has no members.
  QMenu* buildContextMenu();

  QSize sizeHint() const override;

 protected:
  void onSettingsChanged() override;
  void wallClockChanged() override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildContent();
  void observeTimeControls();
  void refresh();
  void refreshHeader();
  void place();
  void placeSlider();

  std::optional<FullBulkTagEntityCardParams> m_params;  // entities are not assignable
  Box& m_box;
  QList<Entity> m_members;
  QPointer<TimeControlsStore> m_observed;
  WidgetObserver* m_observer = nullptr;
  Sky* m_sky = nullptr;
  QWidget* m_content = nullptr;
  QWidget* m_headerRow = nullptr;
  TagGroupBadge* m_badge = nullptr;
  entity_card::ElidedLabel* m_title = nullptr;
  QLabel* m_memberCount = nullptr;
  AverageMedianSwitch* m_switch = nullptr;
  AverageMedianClock* m_clock = nullptr;
  SunlightSlider* m_slider = nullptr;
  // Holds the slider's box in the column; the slider reaches above it.
  QWidget* m_sliderBox = nullptr;
  // The slider's child: only this card gives it another.
  AvatarStack* m_suns = nullptr;
  std::unique_ptr<AnimatedValue<QMarginsF>> m_margin;
};

}  // namespace meridale
