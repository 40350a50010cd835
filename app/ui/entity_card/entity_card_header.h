#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/settings_boxes/settings_box.h"
#include "app/ui/elements/button_accessibility.h"
#include "app/ui/slider/sunlight_slider_renderer.h"
#include "meridale_export.h"
#include "packages/core/entity.h"
#include "packages/core/zoned_moment.h"

class QLabel;

namespace meridale {

class AnimatedSwitcher;
class ClockWidget;
class CustomSkeleton;
class EntityAvatar;
class TimeControlsStore;
class WidgetObserver;

namespace entity_card {
class ElidedLabel;
class DifferenceBadge;
}  // namespace entity_card

/// What the card hands its header; the fields mean what the card's fields of the same name do.
struct EntityCardHeaderParams {
  std::function<void()> onTimeChanged;
  std::function<void()> onTimePicked;
  std::function<void()> onTimePickerClosed;
  std::function<void()> onTap;
  /// Shown instead of the clock; the header takes ownership.
  QWidget* trailing = nullptr;
  bool hideTimeDifference = false;
  bool clockOnly = false;
  double horizontalPadding = 16;
  std::optional<VisualDensity> visualDensity{};
  bool readOnly = false;
  bool clockOpensPicker = true;
  std::optional<QString> title{};
};

/// The top row of an entity card: avatar, location line, title and time-difference badge at the
/// start; the entity's clock at the end, which opens the date-time picker. It follows its store
/// and the "settings" box (through the card).
///
/// With a tap it is a button for the keyboard and screen readers too: Tab reaches it, Space or
/// Enter runs the tap, and it is read by its title.
class MERIDALE_EXPORT EntityCardHeader : public QWidget, public KitButtonTarget {
  Q_OBJECT
 public:
  static constexpr qint64 kSwitchMs = 350;
  /// The clock's opacity over its ink.
  static constexpr double kInkOpacity = 0.85;

  /// `store` may be null or go away; the header then shows the live time. `settings` is the
  /// open "settings" box.
  EntityCardHeader(Entity entity, EntityCardHeaderParams params, TimeControlsStore* store,
                   Box& settings, QWidget* parent = nullptr);
  ~EntityCardHeader() override;

  /// New parameters from the card.
  void setParams(Entity entity, EntityCardHeaderParams params, TimeControlsStore* store);
  /// Re-reads the store and the settings.
  void rebuild();
  /// The colour of the title, location line and clock; invalid is the on-surface colour.
  void setInk(const QColor& ink);
  QColor ink() const;
  /// Discs where suns show, as bounding squares in the header's coordinates: the title and the
  /// location line end short of them.
  void setKeepClearOf(std::vector<QRectF> areas);

  /// Whether a tap on the title does something.
  bool tappable() const { return m_params.onTap && !m_params.readOnly; }
  bool hasAction() const override { return tappable(); }
  void simulateTap() override {
    if (tappable()) m_params.onTap();
  }

  /// Opens the date-time picker in a sheet and applies the choice; ends when the sheet closes.
  QCoro::Task<> pickTime();

  // What is shown, for tests.
  QString titleText() const;
  /// The title as painted, cut to its room.
  QString shownTitleText() const;
  /// Empty when there is no location line.
  QString locationLineText() const;
  QString badgeText() const;
  /// The note shown in place of the clock when the entity's zone cannot be resolved; else empty.
  QString unknownZoneText() const;
  QColor badgeColor() const;
  bool showsBadge() const;
  double density() const { return verticalDensity(); }
  /// The clock, or null while `trailing` is shown.
  ClockWidget* clock() const { return m_clockGuard ? m_clock : nullptr; }
  EntityAvatar* avatar() const { return m_avatar; }
  QWidget* titleBlock() const { return m_titleBlock; }
  QWidget* trailing() const { return m_trailing; }
  /// The font sizes in use: location line, title, badge, clock time.
  struct Sizes {
    double locationLine, title, badge, clock, avatarRadius;
  };
  Sizes sizes() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  double horizontalDensity() const;
  double verticalDensity() const;
  bool picksTime() const;
  void applyTappable();
  void build();
  void applyEdgeInsets();
  void rebuildTexts();
  void keepLabelsClear();
  void rebuildClock();
  QWidget* makeClockHolder();

  std::optional<Entity> m_entity;  // entities are not assignable; always set
  EntityCardHeaderParams m_params;
  QPointer<TimeControlsStore> m_store;
  SettingsBox m_settings;
  Box& m_box;
  QWidget* m_titleBlock = nullptr;
  EntityAvatar* m_avatar = nullptr;
  entity_card::ElidedLabel* m_locationLine = nullptr;
  entity_card::ElidedLabel* m_title = nullptr;
  entity_card::DifferenceBadge* m_badge = nullptr;
  CustomSkeleton* m_badgeSkeleton = nullptr;
  AnimatedSwitcher* m_end = nullptr;
  QLayout* m_titleLine = nullptr;
  QLayout* m_endLine = nullptr;
  ClockWidget* m_clock = nullptr;
  QPointer<QWidget> m_clockGuard;  // the clock is no QObject subclass of its own
  QPointer<QLabel> m_unknownZone;
  QPointer<QWidget> m_trailing;
  WidgetObserver* m_observer = nullptr;
  QColor m_ink;
  std::vector<QRectF> m_clearOf;
  // What the clock was last built from: the card and the header's own observer both rebuild
  // the header at each step of a scrub, and a new ink rebuilds it again.
  struct ClockInputs {
    QColor ink;
    double density = 0;
    bool readOnly = false;
    std::optional<ZonedMoment> custom;
    ZonePtr zone;
    bool unconverted = false;
    friend bool operator==(const ClockInputs&, const ClockInputs&) = default;
  };
  std::optional<ClockInputs> m_clockInputs;
  // What the title and the location line were last set from.
  struct TextInputs {
    QString title, line;
    QColor ink;
    double titleSize = 0;
    QString fontFamily;
    friend bool operator==(const TextInputs&, const TextInputs&) = default;
  };
  std::optional<TextInputs> m_textInputs;
};

}  // namespace meridale
