/*
 * Paints a wave running through one day with suns, solar events, group markers and a selector on
 * it. Setters store a property and flag what it affects; apply() then copies the properties into
 * the geometry, redoes the cheapest sufficient part of it and schedules a repaint. The wave is
 * stroked ahead of time into a day image and a night image, which paintEvent() combines with the
 * parts it draws live. Suns come from a stack or from child widgets when their number matches the
 * geometry's points; otherwise paintEvent() draws them itself. Geometry must be current before
 * children are placed, since their positions are read from its points.
 */
#include "app/ui/slider/sunlight_slider_renderer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/ui/kit/quiet_paint_cache.h"
#include "app/ui/slider/sun_stack.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr double kSolarEventRadius = 1.5;
constexpr double kHorizonStroke = 2;
// A fraction of the day, so 0.01 × 24 h = 14.4 minutes on either side of an event.
constexpr double kEventProximity = 0.01;

// The shadow cache takes the toolkit's blur radius, which maps to sigma as r × 0.57735 + 0.5.
constexpr double kGlowBlurRadius = (SunlightSliderRenderer::kGlowSigma - 0.5) / 0.57735;

// Width 0 makes a cosmetic pen in Qt: one device pixel wide whatever the painter's scale.
QPen hairline(const QColor& color) {
  QPen pen(color, 0);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

QFont markerFont(const QString& family, double letterSpacing) {
  QFont font(family);
  font.setPixelSize(8);
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return font;
}

// Text laid out without a width limit, its left edge and top given.
void drawTextAt(QPainter& p, const QFont& font, const QColor& color, QPointF topLeft,
                const QString& text) {
  p.setFont(font);
  p.setPen(color);
  // drawText() takes the baseline, not the top, so the font's ascent is added to y.
  p.drawText(topLeft + QPointF(0, QFontMetricsF(font).ascent()), text);
}

// The smallest rectangle holding every pixel of `layer` that is not fully transparent, in its
// own pixels: blended source-over, the rest changes nothing.
QRect paintedBounds(const QImage& layer) {
  // The bounds start inverted, and `bottom` stays -1 if no pixel is found; a null image has no
  // rows and so gives an empty rectangle too.
  int top = layer.height(), bottom = -1, left = layer.width(), right = -1;
  for (int y = 0; y < layer.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
    for (int x = 0; x < layer.width(); ++x) {
      // Testing the whole word works because a premultiplied pixel with alpha 0 has all its
      // channels at 0; the layer must have 32 bits per pixel.
      if (!row[x]) continue;
      top = std::min(top, y);
      bottom = y;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  // This QRect constructor counts both corners in: columns 10 to 20 and rows 3 to 5 give 11 × 3
  // pixels.
  return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

SunlightSliderRenderer::SunlightSliderRenderer(SunlightSliderRendererProperties properties,
                                               QWidget* parent)
    : QWidget(parent), m_props(std::move(properties)) {
  // Input belongs to the control around the renderer, over the whole box, suns included.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The fixed vertical policy makes a layout use the height from sizeHint(), which comes from
  // `forcedHeight`.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  syncGeometryInputs();
  m_geometry.layout(width());
}

// The common path of the setters. An equal value costs nothing: no flag, no layout, no repaint.
// The field is written before apply() runs, because apply() reads `m_props`; during a batch the
// flags only add up.
template <typename T>
void SunlightSliderRenderer::assign(T& field, const T& value, unsigned dirty) {
  if (field == value) return;
  field = value;
  m_dirty |= dirty;
  if (!m_batching) apply();
}

// Sends each property through its own setter with apply() held back, so many changes cost one
// layout and one repaint. A new property needs a line here as well, or a wholesale update will not
// carry it over.
void SunlightSliderRenderer::setProperties(const SunlightSliderRendererProperties& p) {
  m_batching = true;
  setFixedTimes(p.fixedTimes);
  setMobileTime(p.mobileTime);
  setHorizonLineColor(p.horizonLineColor);
  setNightLineColor(p.nightLineColor);
  setDayLineColor(p.dayLineColor);
  setSelectorColor(p.selectorColor);
  setSelectorLineTop(p.selectorLineTop);
  setTopWavePadding(p.topWavePadding);
  setBottomWavePadding(p.bottomWavePadding);
  setSunRadius(p.sunRadius);
  setCurveStrokeWidth(p.curveStrokeWidth);
  setShowHorizonLine(p.showHorizonLine);
  setExtendOutsideEdges(p.extendOutsideEdges);
  setVisualDensity(p.visualDensity);
  setSunrise(p.sunrise);
  setNoon(p.noon);
  setSunset(p.sunset);
  setDayAltitudes(p.dayAltitudes);
  setShowSolarEvents(p.showSolarEvents);
  setForcedHeight(p.forcedHeight);
  setAverage(p.average);
  setMedian(p.median);
  setSunriseLabel(p.sunriseLabel);
  setHighNoonLabel(p.highNoonLabel);
  setSunsetLabel(p.sunsetLabel);
  m_batching = false;
  apply();
}

// clang-format off
void SunlightSliderRenderer::setFixedTimes(const std::vector<SunTime>& v) { assign(m_props.fixedTimes, v, kPoints); }
// Moves the selector without touching the wave, so kPoints keeps both wave images and dragging
// stays cheap.
void SunlightSliderRenderer::setMobileTime(std::optional<double> v) { assign(m_props.mobileTime, v, kPoints); }
// kRepaint has no branch of its own in apply(); it makes the flags non-zero, which is enough to
// reach update().
void SunlightSliderRenderer::setHorizonLineColor(const QColor& v) { assign(m_props.horizonLineColor, v, kRepaint); }
// This colour is baked into the night image, so kLayers is needed on top of the repaint; without
// it the old colour would stay on screen.
void SunlightSliderRenderer::setNightLineColor(const QColor& v) { assign(m_props.nightLineColor, v, kRepaint | kLayers); }
void SunlightSliderRenderer::setDayLineColor(const QColor& v) { assign(m_props.dayLineColor, v, kRepaint | kLayers); }
void SunlightSliderRenderer::setSelectorColor(const QColor& v) { assign(m_props.selectorColor, v, kRepaint); }
void SunlightSliderRenderer::setSelectorLineTop(double v) { assign(m_props.selectorLineTop, v, kRepaint); }
void SunlightSliderRenderer::setTopWavePadding(double v) { assign(m_props.topWavePadding, v, kLayout); }
void SunlightSliderRenderer::setBottomWavePadding(double v) { assign(m_props.bottomWavePadding, v, kLayout); }
void SunlightSliderRenderer::setSunRadius(double v) { assign(m_props.sunRadius, v, kLayout); }
void SunlightSliderRenderer::setCurveStrokeWidth(double v) { assign(m_props.curveStrokeWidth, v, kRepaint | kLayers); }
// Decides whether the wave is split into two images at the horizon or kept in one, hence kLayers.
void SunlightSliderRenderer::setShowHorizonLine(bool v) { assign(m_props.showHorizonLine, v, kRepaint | kLayers); }
void SunlightSliderRenderer::setExtendOutsideEdges(bool v) { assign(m_props.extendOutsideEdges, v, kLayout); }
void SunlightSliderRenderer::setVisualDensity(std::optional<VisualDensity> v) { assign(m_props.visualDensity, v, kLayout); }
// Solar events shape the wave itself, so the segments are rebuilt and the points follow; the box
// keeps its size.
void SunlightSliderRenderer::setSunrise(std::optional<std::chrono::milliseconds> v) { assign(m_props.sunrise, v, kCurves); }
void SunlightSliderRenderer::setNoon(std::optional<std::chrono::milliseconds> v) { assign(m_props.noon, v, kCurves); }
void SunlightSliderRenderer::setSunset(std::optional<std::chrono::milliseconds> v) { assign(m_props.sunset, v, kCurves); }
void SunlightSliderRenderer::setDayAltitudes(const std::vector<double>& v) { assign(m_props.dayAltitudes, v, kCurves); }
void SunlightSliderRenderer::setShowSolarEvents(bool v) { assign(m_props.showSolarEvents, v, kCurves); }
void SunlightSliderRenderer::setForcedHeight(double v) { assign(m_props.forcedHeight, v, kLayout); }
void SunlightSliderRenderer::setAverage(std::optional<double> v) { assign(m_props.average, v, kRepaint); }
void SunlightSliderRenderer::setMedian(std::optional<double> v) { assign(m_props.median, v, kRepaint); }
void SunlightSliderRenderer::setSunriseLabel(const QString& v) { assign(m_props.sunriseLabel, v, kRepaint); }
void SunlightSliderRenderer::setHighNoonLabel(const QString& v) { assign(m_props.highNoonLabel, v, kRepaint); }
void SunlightSliderRenderer::setSunsetLabel(const QString& v) { assign(m_props.sunsetLabel, v, kRepaint); }
// clang-format on

void SunlightSliderRenderer::syncGeometryInputs() {
  // The geometry keeps its own copy of these values, so this must run before layout(), genCurves()
  // or calculatePoints(), which work from `inputs`.
  SunlightSliderGeometry::Inputs& in = m_geometry.inputs;
  in.fixedTimes = m_props.fixedTimes;
  in.mobileTime = m_props.mobileTime;
  in.topWavePadding = m_props.topWavePadding;
  in.bottomWavePadding = m_props.bottomWavePadding;
  in.sunRadius = m_props.sunRadius;
  in.forcedHeight = m_props.forcedHeight;
  in.extendOutsideEdges = m_props.extendOutsideEdges;
  in.showSolarEvents = m_props.showSolarEvents;
  in.sunrise = m_props.sunrise;
  in.noon = m_props.noon;
  in.sunset = m_props.sunset;
  in.dayAltitudes = m_props.dayAltitudes;
}

// Brings everything derived from the properties up to date. The branches go from widest to
// narrowest and exclude each other: layout() already redoes the curve and the points, and the
// curve branch already redoes the points.
void SunlightSliderRenderer::apply() {
  // A hidden widget gets its resize event only when shown; lay out at the width it has now.
  if (m_geometry.width() != width()) m_dirty |= kLayout;
  // The flags are cleared before the work starts, so a change flagged while it runs is not wiped
  // out at the end.
  const unsigned dirty = std::exchange(m_dirty, 0u);
  if (!dirty) return;
  syncGeometryInputs();
  if (dirty & kLayout) {
    // Tells the parent's layout to ask for the size hints again, as `forcedHeight` may have
    // changed.
    updateGeometry();
    m_geometry.layout(width());
    for (const QPointer<QWidget>& child : m_children)
      if (child) child->setFixedSize(QSizeF(2 * m_props.sunRadius, 2 * m_props.sunRadius).toSize());
  } else if (dirty & kCurves) {
    m_geometry.genCurves();
    m_geometry.calculatePoints();
  } else if (dirty & kPoints) {
    m_geometry.calculatePoints();
  }
  if (dirty & (kLayout | kCurves | kPoints)) placeChildren();
  // A change of points or live-drawn colours alone keeps the images; dropping them makes
  // ensureWaveLayers() stroke the wave again at the next paint.
  if (dirty & (kLayout | kCurves | kLayers)) {
    m_dayLayer = QImage();
    m_nightLayer = QImage();
  }
  update();
}

// Takes over the given widgets as suns, which must not be null. Widgets of the former list that
// are missing from the new one are deleted through the event loop; those in both lists are kept.
void SunlightSliderRenderer::setSunWidgets(const std::vector<QWidget*>& widgets) {
  for (const QPointer<QWidget>& old : m_children)
    if (old && std::find(widgets.begin(), widgets.end(), old.data()) == widgets.end())
      old->deleteLater();
  m_children.assign(widgets.begin(), widgets.end());
  apply();
  const int side = int(std::lround(2 * m_props.sunRadius));
  for (QWidget* child : widgets) {
    // setParent() hides a widget that gets a new parent, so show() has to come after it.
    child->setParent(this);
    child->setFixedSize(side, side);
    child->show();
  }
  placeChildren();
  update();
}

// Skips widgets destroyed elsewhere, whose QPointer has become null. The shorter list then no
// longer matches the points, and viewSuns() reports that.
std::vector<QWidget*> SunlightSliderRenderer::getChildrenAsList() const {
  std::vector<QWidget*> out;
  for (const QPointer<QWidget>& child : m_children)
    if (child) out.push_back(child);
  return out;
}

void SunlightSliderRenderer::setSunStack(SunStack* stack) {
  if (stack == m_stack) return;
  // Deletion waits for the event loop, so the old stack is hidden at once to keep it from showing
  // beside the new one.
  if (m_stack) {
    m_stack->hide();
    m_stack->deleteLater();
  }
  m_stack = stack;
  if (stack) {
    stack->setParent(this);
    stack->setGeometry(rect());
    stack->show();
  }
  // apply() returns early when nothing is flagged, so the new stack needs its own placement and
  // repaint below.
  apply();
  placeChildren();
  update();
}

// True if widgets show the suns, false if paintEvent() must draw them. A stack takes precedence
// over child widgets, and the count has to match exactly: two children for three points means all
// three are painted here.
bool SunlightSliderRenderer::viewSuns() const {
  const std::size_t n = m_geometry.points().size();
  if (m_stack) return m_stack->sunCount() == n;
  return getChildrenAsList().size() == n;
}

// Centres each sun's box on its point plus its display offset. With radius 6, a point at (100, 40)
// and an offset of (0, 10), the box starts at (94, 44) and is 12 wide. If the counts differ,
// nothing is moved.
void SunlightSliderRenderer::placeChildren() {
  const std::vector<SunPosition>& points = m_geometry.points();
  if (m_stack) {
    if (m_stack->sunCount() != points.size()) return;
    const QPointF toTopLeft(m_props.sunRadius, m_props.sunRadius);
    const QSize side = QSizeF(2 * m_props.sunRadius, 2 * m_props.sunRadius).toSize();
    std::vector<QRect> boxes;
    boxes.reserve(points.size());
    for (const SunPosition& point : points)
      boxes.emplace_back((point.value + point.displayOffset - toTopLeft).toPoint(), side);
    m_stack->placeSuns(std::move(boxes));
    return;
  }
  const std::vector<QWidget*> children = getChildrenAsList();
  if (children.size() != points.size()) return;
  // Children and points are paired by index, and the points are sorted by x, so the first child
  // gets the leftmost sun whatever the order in `fixedTimes`.
  const QPointF toTopLeft(m_props.sunRadius, m_props.sunRadius);
  for (std::size_t i = 0; i < children.size(); ++i)
    children[i]->move((points[i].value + points[i].displayOffset - toTopLeft).toPoint());
}

// Names the solar event close to the picked time or, without one, to the first sun. With sunrise
// at 0.25, a time of 0.258 is 0.008 away and gets the sunrise label, while 0.27 gets none. If
// events lie close together, the first match in the order sunrise, noon, sunset wins.
QString SunlightSliderRenderer::eventLabel() const {
  if (!m_geometry.hasSolarEvents()) return {};
  const double q = m_props.mobileTime            ? *m_props.mobileTime
                   : !m_props.fixedTimes.empty() ? m_props.fixedTimes.front().value
                                                 : 0.0;
  if (std::abs(q - m_geometry.sunriseFraction()) <= kEventProximity) return m_props.sunriseLabel;
  if (std::abs(q - m_geometry.noonFraction()) <= kEventProximity) return m_props.highNoonLabel;
  if (std::abs(q - m_geometry.sunsetFraction()) <= kEventProximity) return m_props.sunsetLabel;
  return {};
}

// Frees the images without asking for a repaint. The next paint rebuilds them: ensureWaveLayers()
// acts on a null day image, and glowingDot() creates dots it cannot find.
void SunlightSliderRenderer::dropPaintCache() {
  m_dayLayer = QImage();
  m_nightLayer = QImage();
  m_dayLineGlow = {};
  m_dots.clear();
}

QSize SunlightSliderRenderer::sizeHint() const {
  return {400, int(std::ceil(m_props.forcedHeight))};
}

QSize SunlightSliderRenderer::minimumSizeHint() const {
  // Width 0 lets a layout squeeze the slider sideways, while the height is the same as in
  // sizeHint().
  return {0, int(std::ceil(m_props.forcedHeight))};
}

void SunlightSliderRenderer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_stack) m_stack->setGeometry(rect());
  // The layout must come before placeChildren(), which reads the new points. No update() is
  // called, since Qt repaints a resized widget.
  m_geometry.layout(width());
  placeChildren();
  m_dayLayer = QImage();
  m_nightLayer = QImage();
}

// Finds or creates the dot for a radius and colour. Colours are compared at 8 bits per channel,
// and entries stay until dropPaintCache().
GlowingDot& SunlightSliderRenderer::glowingDot(double radius, const QColor& color) {
  auto dot = std::find_if(m_dots.begin(), m_dots.end(), [&](const GlowingDot& d) {
    return d.radius() == radius && d.color() == color.rgba();
  });
  if (dot == m_dots.end()) dot = m_dots.insert(m_dots.end(), {radius, color, kGlowBlurRadius});
  return *dot;
}

// Strokes the wave into one or two transparent images, sized in device pixels, so a changed pixel
// ratio rebuilds them as a changed size does. Other causes, such as a new colour or curve, rely on
// apply() having dropped the images.
void SunlightSliderRenderer::ensureWaveLayers() {
  const qreal dpr = devicePixelRatioF();
  const QSize size = (QSizeF(width(), height()) * dpr).toSize();
  // Only the day image is tested, because a null night image is normal when the horizon line is
  // off.
  if (!m_dayLayer.isNull() && m_layersSize == size) return;
  m_layersSize = size;
  const SunlightSliderGeometry& g = m_geometry;
  const double boxWidth = g.boxSize().width(), middle = g.middle();
  // Each layer keeps only the rows its side of the horizon draws from, from `firstRow` on; the
  // curve moves by whole pixels, so it is stroked as it would be on the whole widget.
  const auto stroked = [&](const QColor& color, const std::optional<QRectF>& clip, int firstRow,
                           int rows) {
    // An image with zero rows would be null and could not be painted on, hence at least one.
    QImage layer(size.width(), std::max(1, rows), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    // The painter works in logical units, so the row offset is divided by the pixel ratio.
    p.translate(0, -firstRow / dpr);
    if (clip) p.setClipRect(*clip);
    p.setPen(QPen(color, m_props.curveStrokeWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(g.curve());
    return layer;
  };
  // The day colour's own alpha is applied in drawDayLine() through the opacities; baked in here,
  // it would count twice.
  QColor opaqueDay = m_props.dayLineColor;
  opaqueDay.setAlphaF(1);
  if (m_props.showHorizonLine) {
    // Rounding up here and down below lets the images share the pixel row the horizon cuts: middle
    // 37 at ratio 1.5 is 55.5, so the day image has rows 0 to 55 and the night image starts at row
    // 55. The clips settle which part each one strokes.
    const int dayRows = std::min(size.height(), int(std::ceil(middle * dpr)));
    m_nightFirstRow = std::clamp(int(std::floor(middle * dpr)), 0, size.height() - 1);
    m_dayLayer = stroked(opaqueDay, QRectF(0, -middle, boxWidth, 2 * middle), 0, dayRows);
    m_nightLayer = stroked(m_props.nightLineColor, QRectF(0, middle, boxWidth, g.curveHeight()),
                           m_nightFirstRow, size.height() - m_nightFirstRow);
  } else {
    m_dayLayer = stroked(opaqueDay, std::nullopt, 0, size.height());
    m_nightLayer = QImage();
  }
  // Blitting just these bounds spares paintEvent() the large transparent areas around the line.
  m_dayBounds = paintedBounds(m_dayLayer);
  m_nightBounds = paintedBounds(m_nightLayer);
}

// Each sun strokes the whole wave with a gradient that is the day colour at alpha 0.05 outside
// a band around it and peaks at the colour's own alpha on it. Stacked source-over, that equals
// the stroke at 0.05 once per sun plus, per sun, the stroke under a ramp from 0 up to
// (alpha − 0.05) / 0.95 at the sun and back, which is what is blitted here.
void SunlightSliderRenderer::drawDayLine(QPainter& p) {
  const std::vector<SunPosition>& points = m_geometry.points();
  // The day line exists only through its suns: without any, nothing of it is drawn.
  if (points.empty()) return;
  constexpr double kEdgeAlpha = 0.05;
  const qreal dpr = m_dayLayer.devicePixelRatio();
  const double n = double(points.size());
  const double rows = m_props.showHorizonLine ? m_geometry.middle() : height();
  const QRect layerRows(0, 0, m_dayLayer.width(),
                        std::min(m_dayLayer.height(), int(std::ceil(rows * dpr))));
  const QRect base = layerRows & m_dayBounds;
  if (base.isEmpty()) return;
  // The faint base of all suns in a single blit: one sun gives 0.05, three give 1 − 0.95³ ≈ 0.143.
  p.setOpacity(1 - std::pow(1 - kEdgeAlpha, n));
  p.drawImage(QRectF(QPointF(base.topLeft()) / dpr, QSizeF(base.size()) / dpr), m_dayLayer, base);
  // An opaque day colour gives a peak of 1, alpha 0.5 gives 0.45 / 0.95 ≈ 0.47. At alpha 0.05 or
  // less no glow remains above the base, and the method ends below.
  const double peak = (m_props.dayLineColor.alphaF() - kEdgeAlpha) / (1 - kEdgeAlpha);
  p.setOpacity(1);
  if (peak <= 0) return;
  // The bands narrow as suns are added: at width 400 one sun glows 100 to each side, two suns 50
  // each.
  const double halfWidth = m_geometry.boxSize().width() / (4 * n);
  // Points come by ascending x: members at one spot follow each other and draw the same glow.
  const QImage* glow = nullptr;
  std::optional<double> glowX;
  for (const SunPosition& point : points) {
    const QRectF band(point.value.x() - halfWidth, 0, 2 * halfWidth, rows);
    // Only the rows the wave reaches: the ramp runs across, so they keep their colours.
    QRect source = QRectF(band.topLeft() * dpr, band.size() * dpr).toAlignedRect() & layerRows;
    // Trimming can leave top below bottom when band and line do not meet; the empty test that
    // follows catches this.
    source.setTop(std::max(source.top(), base.top()));
    source.setBottom(std::min(source.bottom(), base.bottom()));
    if (source.isEmpty()) continue;
    // `glowX` starts empty and so differs from any x, which ensures that `glow` is set before its
    // first use. Suns at the same x reuse the image but are still blitted once each, so their glow
    // adds up.
    if (glowX != point.value.x()) {
      glowX = point.value.x();
      // The ramp is given the whole band, not the trimmed source, so its centre stays on the sun
      // even where the widget's edge cuts the band.
      glow = &m_dayLineGlow.make(m_dayLayer, source, band.left() * dpr, band.width() * dpr, peak);
    }
    p.drawImage(QPointF(source.left() / dpr, source.top() / dpr), *glow,
                QRect(QPoint(), source.size()));
  }
}

void SunlightSliderRenderer::paintEvent(QPaintEvent*) {
  const SunlightSliderGeometry& g = m_geometry;
  const double boxWidth = g.boxSize().width();
  const double middle = g.middle(), r = m_props.sunRadius;
  const std::vector<SunPosition>& points = g.points();
  const bool drawnSuns = !viewSuns();

  ensureWaveLayers();
  m_quiet.painted();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  // 1–4: the part above the horizon, with the day line glowing around each sun.
  if (m_props.showHorizonLine) {
    p.setPen(QPen(m_props.horizonLineColor, kHorizonStroke));
    p.drawLine(QPointF(0, middle), QPointF(boxWidth, middle));
    p.save();
    // The clip ends exactly at the horizon. A sun astride it shows its glowing upper part here and
    // its dark lower part in step 6.
    p.setClipRect(QRectF(0, -middle, boxWidth, 2 * middle));
  } else {
    // Saved in this branch too, so that the restore() after the suns always has its counterpart.
    p.save();
  }
  drawDayLine(p);
  if (drawnSuns)
    for (const SunPosition& point : points)
      glowingDot(r, kSunAboveHorizonColor).paint(p, point.value, p.clipBoundingRect());
  p.restore();

  // 5: the solar events, which stay put while the suns move.
  if (g.hasSolarEvents()) {
    GlowingDot& event = glowingDot(kSolarEventRadius, withOpacity(kSunAboveHorizonColor, 0.5));
    const double w = g.width();
    event.paintKept(p, {w * g.sunriseFraction(), middle});
    event.paintKept(p, {w * g.noonFraction(), g.top()});
    event.paintKept(p, {w * g.sunsetFraction(), middle});
  }

  // 6: below the horizon, night line and dark suns.
  if (m_props.showHorizonLine) {
    p.save();
    p.setClipRect(QRectF(0, middle, boxWidth, g.curveHeight()));
    if (!m_nightBounds.isEmpty()) {
      const qreal dpr = m_nightLayer.devicePixelRatio();
      // The night image begins at `m_nightFirstRow` of the widget, so that row is added before
      // converting device pixels to logical ones.
      const QPointF at(m_nightBounds.left(), m_nightFirstRow + m_nightBounds.top());
      p.drawImage(QRectF(at / dpr, QSizeF(m_nightBounds.size()) / dpr), m_nightLayer,
                  m_nightBounds);
    }
    if (drawnSuns) {
      for (const SunPosition& point : points) {
        // Wholly above the horizon, the clip would leave nothing of it.
        if (point.value.y() + r + 1 < middle) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(kSunBelowHorizonColor);
        p.drawEllipse(point.value, r, r);
        // A stroke 1 wide on radius r − 0.5 covers r − 1 to r, so the ring stays inside the disc:
        // 5 to 6 for a radius of 6.
        p.setPen(QPen(kSunAboveHorizonColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(point.value, r - 0.5, r - 0.5);
      }
    }
    p.restore();
  }

  const QString family = ThemeProvider::themeOf(this).fontFamily;

  // 7: the group's average and median on the horizon.
  if (m_props.average && m_props.median) {
    const double w = g.width(), average = *m_props.average, median = *m_props.median;
    // Equal values share one larger dot and the text "A/M" instead of two dots and labels on top
    // of each other; with radius 6 that is a dot of 2 rather than two of 1.5.
    const bool same = median == average;
    const QColor markerColor = withOpacity(Qt::white, 0.8);
    glowingDot(same ? r / 3 : r / 4, kSunAboveHorizonColor).paintKept(p, {w * median, middle});
    if (!same) glowingDot(r / 4, kSunAboveHorizonColor).paintKept(p, {w * average, middle});
    const QString averageText = same ? QStringLiteral("A/M") : QStringLiteral("A");
    const QFont averageFont = markerFont(family, 1);
    const QFontMetricsF am(averageFont);
    drawTextAt(p, averageFont, markerColor,
               {w * average - am.horizontalAdvance(averageText) / 2, middle + am.height() / 2},
               averageText);
    if (!same) {
      const QString medianText = QStringLiteral("M");
      const QFont medianFont = markerFont(family, 0);
      const QFontMetricsF mm(medianFont);
      drawTextAt(p, medianFont, markerColor,
                 {w * median - mm.horizontalAdvance(medianText) / 2, middle + mm.height() / 2},
                 medianText);
    }
  }

  // 8: the selector. Its line never runs above its top, so it stays off text laid over the
  // slider even where the ball sits higher on the wave.
  if (const std::optional<QPointF>& selector = g.selectorPoint()) {
    p.setPen(hairline(m_props.selectorColor));
    const double top = std::max(0.0, m_props.selectorLineTop);
    // If the line's top is at or below the wave's bottom, the line is left out but the ball is
    // still drawn. The line comes first so that the ball covers it.
    if (top < g.bot()) p.drawLine(QPointF(selector->x(), top), QPointF(selector->x(), g.bot()));
    p.setBrush(m_props.selectorColor);
    p.setPen(hairline(kSunBelowHorizonColor));
    p.drawEllipse(*selector, r, r);
  }

  // 9: stems of lowered child suns; the children paint themselves on top.
  if (!drawnSuns) {
    // The small dot marks the sun's true place on the wave, and the stem leads from there to the
    // shifted widget; suns without an offset need neither.
    for (const SunPosition& point : points) {
      if (point.displayOffset.isNull()) continue;
      p.setPen(hairline(m_props.selectorColor));
      p.drawLine(point.value, point.value + point.displayOffset);
      p.setPen(Qt::NoPen);
      p.setBrush(m_props.selectorColor);
      p.drawEllipse(point.value, r / 4, r / 4);
    }
  }

  // 10: the name of a nearby solar event.
  const QString label = eventLabel();
  if (!label.isEmpty()) {
    QFont font(family);
    const double density = m_props.visualDensity ? m_props.visualDensity->horizontal : 0;
    // Density shifts the size from 12, so −2 gives 10; the lower limit of 1 is there because
    // setPixelSize() needs a value above zero.
    font.setPixelSize(std::max(1, int(std::lround(12 + density))));
    font.setWeight(QFont::Medium);
    drawTextAt(p, font, withOpacity(Qt::white, 0.5), {8, middle + 2}, label);
  }
}

}  // namespace meridale
