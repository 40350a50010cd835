#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>
#include <vector>

#include "app/ui/kit/quiet_paint_cache.h"
#include "app/ui/slider/day_line_glow.h"
#include "app/ui/slider/glowing_dot.h"
#include "app/ui/slider/sun_stack.h"
#include "app/ui/slider/sunlight_slider_geometry.h"

class QPainter;

namespace meridale {

/// The density of a screen's controls; only the horizontal component reaches the slider.
struct VisualDensity {
  double horizontal = 0;
  double vertical = 0;
  friend bool operator==(const VisualDensity&, const VisualDensity&) = default;
};

/// Everything a sunlight slider draws with, in the order it is applied.
struct SunlightSliderRendererProperties {
  std::vector<SunTime> fixedTimes;
  std::optional<double> mobileTime;
  QColor horizonLineColor;
  QColor nightLineColor;
  QColor dayLineColor;
  QColor selectorColor = Qt::white;
  /// Where the selector's line starts below the widget's top, wherever its ball sits.
  double selectorLineTop = 0;
  double topWavePadding = 24;
  double bottomWavePadding = 24;
  double sunRadius = 6;
  double curveStrokeWidth = 4;
  bool showHorizonLine = true;
  bool extendOutsideEdges = false;
  std::optional<VisualDensity> visualDensity;
  /// Durations since local midnight.
  std::optional<std::chrono::milliseconds> sunrise, noon, sunset;
  /// The sun's altitude over a day without sunrise or sunset (SunlightSliderGeometry::Inputs).
  std::vector<double> dayAltitudes;
  bool showSolarEvents = true;
  double forcedHeight = 100;
  std::optional<double> average, median;
  QString sunriseLabel, highNoonLabel, sunsetLabel;
};

/// Draws one day as the path of the sun: the wave, its horizon, the suns on it, the selector,
/// the solar events and the group markers. It takes no input. The widget is `forcedHeight`
/// high: its top boxSize().height() pixels are the slider's box, and the wave, the night part
/// and lowered suns reach below it into the rest, so nothing is clipped to the box.
///
/// QPainter has no luminosity blend, so the glowing day line is drawn with plain source-over:
/// close to the intended look on the dark and light card skies, not equal to it. The stroked
/// wave is kept in two images (day part, night part) between changes of its shape, colours or
/// width, so a frame of a drag blits them instead of stroking the curve again.
class SunlightSliderRenderer : public QWidget {
  Q_OBJECT
 public:
  static inline const QColor kSunAboveHorizonColor = QColor::fromRgba(0xFFFFFEB0);
  static inline const QColor kSunBelowHorizonColor = QColor::fromRgba(0xFF212121);
  /// The suns and solar-event dots glow with a Gaussian blur of this sigma around their core.
  static constexpr double kGlowSigma = 8;

  explicit SunlightSliderRenderer(SunlightSliderRendererProperties properties = {},
                                  QWidget* parent = nullptr);

  /// Sets every property in table order; equal values change nothing, the rest relay out,
  /// rebuild the curve, recompute the points or repaint, each at most once.
  void setProperties(const SunlightSliderRendererProperties& properties);
  const SunlightSliderRendererProperties& properties() const { return m_props; }

  void setFixedTimes(const std::vector<SunTime>& value);
  void setMobileTime(std::optional<double> value);
  void setHorizonLineColor(const QColor& value);
  void setNightLineColor(const QColor& value);
  void setDayLineColor(const QColor& value);
  void setSelectorColor(const QColor& value);
  void setSelectorLineTop(double value);
  void setTopWavePadding(double value);
  void setBottomWavePadding(double value);
  void setSunRadius(double value);
  void setCurveStrokeWidth(double value);
  void setShowHorizonLine(bool value);
  void setExtendOutsideEdges(bool value);
  void setVisualDensity(std::optional<VisualDensity> value);
  void setSunrise(std::optional<std::chrono::milliseconds> value);
  void setNoon(std::optional<std::chrono::milliseconds> value);
  void setSunset(std::optional<std::chrono::milliseconds> value);
  void setDayAltitudes(const std::vector<double>& value);
  void setShowSolarEvents(bool value);
  void setForcedHeight(double value);
  void setAverage(std::optional<double> value);
  void setMedian(std::optional<double> value);
  void setSunriseLabel(const QString& value);
  void setHighNoonLabel(const QString& value);
  void setSunsetLabel(const QString& value);

  /// The views drawn as the suns, matched to the points in ascending order of x. The renderer
  /// takes them as its children; earlier ones it no longer holds are deleted.
  void setSunWidgets(const std::vector<QWidget*>& widgets);
  std::vector<QWidget*> getChildrenAsList() const;
  /// Draws the suns with `stack` instead of widgets a sun; the renderer takes it as its child
  /// over its whole area and deletes an earlier one. Null goes back to the widgets.
  void setSunStack(SunStack* stack);
  SunStack* sunStack() const { return m_stack; }

  const SunlightSliderGeometry& geometry() const { return m_geometry; }
  /// The distance from the top to the horizon.
  double baseline() const { return m_geometry.middle(); }
  /// The label shown for a nearby solar event, or an empty text.
  QString eventLabel() const;
  /// Lets go of the stroked wave; the next paint strokes it again. It goes by itself once the
  /// slider has not painted for a while.
  void dropPaintCache();
  bool keepsPaintCache() const { return !m_dayLayer.isNull(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum Dirty : unsigned { kRepaint = 1, kPoints = 2, kCurves = 4, kLayout = 8, kLayers = 16 };

  template <typename T>
  void assign(T& field, const T& value, unsigned dirty);
  void apply();
  void syncGeometryInputs();
  void placeChildren();
  // Whether the suns are views (widgets or a stack) rather than drawn dots.
  bool viewSuns() const;
  void ensureWaveLayers();
  void drawDayLine(QPainter& painter);
  // The glowing dot of this radius and colour, made at its first use.
  GlowingDot& glowingDot(double radius, const QColor& color);

  SunlightSliderRendererProperties m_props;
  SunlightSliderGeometry m_geometry;
  std::vector<QPointer<QWidget>> m_children;
  QPointer<SunStack> m_stack;
  // The wave stroked in the opaque day colour above the horizon (or everywhere without one),
  // and in the night colour below it, from the widget's row m_nightFirstRow; empty when stale.
  QImage m_dayLayer;
  QImage m_nightLayer;
  QSize m_layersSize;
  int m_nightFirstRow = 0;
  // Where each holds any stroke, in its own pixels: only that much is blended.
  QRect m_dayBounds, m_nightBounds;
  // The buffers the day line's glow around each sun is made in.
  DayLineGlow m_dayLineGlow;
  // The dots drawn so far, by radius and colour: every paint draws the same few again.
  std::vector<GlowingDot> m_dots;
  QuietPaintCache m_quiet{this, [this] {
                            if (m_dayLayer.isNull() && m_nightLayer.isNull()) return false;
                            dropPaintCache();
                            return true;
                          }};
  unsigned m_dirty = 0;
  bool m_batching = false;
};

}  // namespace meridale
