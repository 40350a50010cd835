#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/ui/kit/settings_box_listener_mixin.h"
#include "app/ui/slider/slider_steps.h"
#include "app/ui/slider/sunlight_slider_renderer.h"
#include "packages/core/location_model.h"

namespace meridale {

class SfxService;
class SunStack;

/// The six colours of a sunlight slider for the theme's brightness.
struct SunlightSliderDecoration {
  QColor horizonLine, nightLine, dayLine, sunAboveHorizon, sunBelowHorizon, selector;

  static SunlightSliderDecoration forBrightness(bool dark);
  friend bool operator==(const SunlightSliderDecoration&,
                         const SunlightSliderDecoration&) = default;
};

/// One press of an arrow key on the slider.
struct AdjustSliderIntent {
  enum class Kind { right, left, up, down };
  Kind kind;
};

/// What the owner of a sunlight slider gives it; times are fractions of the day in the place's
/// zone (0.5 is noon), never clamped: below 0 is the day before, 1 or more the day after.
struct SunlightSliderParams {
  /// The one sun drawn when `fixedTimes` is empty.
  double fixedTime = 0;
  /// The picked time, drawn as the selector.
  std::optional<double> value{};
  /// Several suns (group members) instead of the one at `fixedTime`.
  std::vector<SunTime> fixedTimes{};
  /// Views drawn as the suns, in ascending order of time; the slider takes them over.
  std::vector<QWidget*> sunWidgets{};
  /// One view drawing all the suns instead, for large groups; the slider takes it over.
  SunStack* sunStack = nullptr;
  /// A group's average and median time, drawn as markers on the horizon.
  std::optional<double> average{}, median{};
  /// The place whose solar events shape the wave and drive snapping.
  LocationModelPtr location{};
  /// None follows the setting "show_solar_events".
  std::optional<bool> showSolarEvents{};
  /// None makes the slider read-only.
  std::function<void(double)> onChanged;
  std::function<void(double)> onChangeStart;
  /// Called with none after a reset.
  std::function<void(std::optional<double>)> onChangeEnd;
  double height = 100;
  double topWavePadding = 24;
  double bottomWavePadding = 24;
  double sunSize = 6;
  double lineThickness = 4;
  bool showHorizonLine = true;
  bool extendOutsideEdges = false;
  /// How far below the widget's top the selector's line starts (never above the box), so it
  /// stays clear of text laid over the top of the slider; the focus ring keeps below it too.
  double selectorLineTop = 0;
  /// How far above its box the widget reaches: the owner places it that much higher and
  /// taller than the box, so that a sun at the peak of a wave without top padding, with its
  /// glow, shows whole instead of cut flat at the box's top. The box keeps every press.
  double topOverhang = 0;
  /// None takes the theme's.
  std::optional<VisualDensity> visualDensity{};
  /// What screen readers call the slider (its place or group) and the time it reads out as
  /// its value, in the words and format the card shows.
  QString spokenName{};
  QString spokenTime{};
};

/// Scrubs through one place's day on its sun path. A horizontal drag moves the picked time
/// relative to where it started, a full width per day, in "slider_steps" steps, snapping to the
/// solar events, with a haptic tap and a tick per step. A double click resets it, the arrow
/// keys step it. Times reach the owner through the callbacks only; the owner passes them back
/// as `value`. Settings are read again at every step, and any change of them refreshes it.
class SunlightSlider : public QWidget, public SettingsBoxListenerMixin {
  Q_OBJECT
 public:
  /// `settings` is the open box "settings"; ticks go to `sfx`, by default the application's.
  SunlightSlider(SunlightSliderParams params, Box& settings, QWidget* parent = nullptr,
                 SfxService* sfx = nullptr);
  ~SunlightSlider() override;

  /// New parameters from the owner, as when it rebuilds the slider.
  void setParams(SunlightSliderParams params);
  const SunlightSliderParams& params() const { return m_params; }

  /// The picked time as the slider holds it, which may run ahead of `value` by whole days.
  std::optional<double> internalValue() const { return m_value; }
  bool isDragging() const { return m_dragging; }
  bool isReadOnly() const { return !m_params.onChanged; }

  /// `x` rounded to a step, snapped to a nearby solar event, giving step feedback on the way.
  double discretize(double x);
  /// Steps the picked time by one step for an arrow key; when none is picked, from `fixedTime`
  /// rounded to a step.
  void adjust(AdjustSliderIntent intent);
  /// How many steps the day has, by the setting "slider_steps".
  int steps() const;

  SunlightSliderRenderer* renderer() const { return m_renderer; }
  QSize sizeHint() const override;
  /// The slider's box in its parent: its geometry below the overhang.
  QRect boxGeometry() const;
  /// The disc of each sun with the bright part of its glow, as its bounding square in the
  /// slider's coordinates: text laid over the slider keeps clear of these.
  std::vector<QRectF> sunReaches() const;
  /// The overhang that shows a sun of `sunSize` with its glow whole at the peak of a wave
  /// `topWavePadding` below the box's top.
  static double peakOverhang(double topWavePadding, double sunSize);

 protected:
  void onSettingsChanged() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void applyInputState();
  // A press above the box, where the slider only draws.
  bool inOverhang(const QMouseEvent* event) const;
  bool showsSolarEvents() const;
  void reportChanged(double value);
  void dragStart(double x);
  void dragUpdate(double x);
  void dragEnd();
  void reset();
  SfxService& sfx() const;

  SunlightSliderParams m_params;
  SfxService* m_sfx;
  SunlightSliderRenderer* m_renderer;
  std::optional<double> m_value;
  bool m_dragging = false;
  double m_dragStartX = 0;
  double m_dragStartValue = 0;
  StepFeedbackMark m_feedbackMark;
  // Press state: a drag starts only once the pointer has moved a pixel from the press.
  std::optional<double> m_pressX;
  bool m_pressIsDoubleClick = false;
  QMetaObject::Connection m_themeConnection;
};

}  // namespace meridale
