#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/ui/clock/clock_time_text.h"
#include "app/ui/clock/shadowed_line.h"
#include "app/ui/kit/settings_box_listener_mixin.h"
#include "app/ui/theme/app_theme.h"
#include "app/utils/wall_clock_state_mixin.h"
#include "packages/tamsel_ui/animated_value.h"

namespace meridale {

/// Where a clock's lines sit in its width; start and end follow the layout direction.
enum class ClockAlignment { start, center, end };

/// The parameters of a clock view.
struct ClockParams {
  ClockAlignment alignment = ClockAlignment::start;
  /// Turns the base moment into the one to show, typically into another zone; none shows the
  /// base moment.
  std::function<std::optional<ZonedTime>(const ZonedTime&)> timeTransform{};
  /// An invalid colour takes the theme's text colour; lines are as tall as their fonts.
  AppTheme::TextStyle timeStyle{};
  /// Absent: 12 pixels in the theme's text colour.
  std::optional<AppTheme::TextStyle> dateStyle{};
  /// A fixed moment; absent follows the wall clock.
  std::optional<ZonedTime> time{};
  bool showDate = false;
  /// Pixel size of the seconds and day-period spans.
  double suffixFontSize = 10;
  /// Highlights the date line when the shown day is not the device's today.
  bool highlightDayChange = false;
};

/// The time of day as text, with optional seconds, the day period in the 12-hour clock and a
/// date line below that is highlighted on another day than today. It follows the second or
/// minute wall clock by "show_seconds", or shows a fixed moment; any change of the "settings"
/// box rebuilds it. A hidden clock follows no wall clock.
class ClockWidget : public QWidget, public WallClockStateMixin, public SettingsBoxListenerMixin {
  Q_OBJECT
 public:
  /// `settings` is the open "settings" box. Animations run on the AnimationClock provided above
  /// `parent` when the view is made.
  ClockWidget(Box& settings, ClockParams params, QWidget* parent = nullptr);
  ~ClockWidget() override;

  /// New parameters, as when the owner rebuilds the view.
  void setParams(ClockParams params);
  const ClockParams& params() const { return m_params; }

  /// What is shown now.
  const ClockTimeText& timeText() const { return m_timeText; }
  const QString& dateText() const { return m_dateText; }
  /// Whether the date line is (or is becoming) highlighted.
  bool dayDiffers() const { return m_dayDiffers; }
  /// How far the highlight is shown, from 0 (plain) to 1.
  double highlightProgress() const { return m_highlight.value(); }
  /// The time line as laid out, for its span positions.
  const ShadowedLine& timeLine() const { return m_timeLine; }

  /// The three black shadows of the time and the first two of them for the date line.
  static const std::vector<TextShadowLayer>& timeShadow();
  static const std::vector<TextShadowLayer>& dateShadow();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  WallClockMode wallClockMode() const override;
  bool wallClockEnabled() const override { return !m_params.time.has_value(); }
  void wallClockChanged() override { rebuild(); }
  void onSettingsChanged() override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class TodayWatcher;

  bool showSeconds() const;
  bool watchesToday() const;
  QDate today() const;
  void rebuild();
  QSizeF dateBoxSize() const;
  double lineLeft(double lineWidth) const;

  ClockParams m_params;
  ClockTimeText m_timeText;
  QString m_dateText;
  bool m_dayDiffers = false;
  bool m_built = false;
  ShadowedLine m_timeLine;
  ShadowedLine m_dateLine;
  AnimatedValue<double> m_highlight;
  std::unique_ptr<TodayWatcher> m_todayWatcher;
};

}  // namespace meridale
