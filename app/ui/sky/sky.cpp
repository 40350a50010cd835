#include "app/ui/sky/sky.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "app/ui/kit/color_matrix.h"
#include "app/ui/kit/quiet_paint_cache.h"
#include "app/ui/sky/sky_painters.h"
#include "app/ui/sky/star_field.h"

namespace meridale {

namespace {
const ColorMatrix& mutedMatrix() {
  static const ColorMatrix matrix = softGreyscaleDarkenMatrix(0.8, 0.0);
  return matrix;
}
}  // namespace

// The painted lower layer: gradient, then stars, faded to the sky's opacity and cut to the
// sky's clip path. At a whole-pixel device scale the stars come from a field kept apart, shared
// by every sky of that size and star opacity, and blended from coverage the layer keeps. A sky that
// covers its view with opaque colours is marked opaque, so that Qt paints nothing under it (on a
// scrub every card's sky repaints on each step), keeps its gradient apart and blends only the stars
// over it. Any other sky keeps what it painted as a pixmap and draws that again until an input
// changes: a scrolled list repaints every visible card's sky on each frame, and the hundred stars
// cost more than the copy. Either picture is let go once the sky has not painted for a while.
class Sky::Layer : public QWidget {
 public:
  explicit Layer(Sky* sky) : QWidget(sky), m_sky(sky) {
    setObjectName(QStringLiteral("skyLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  ~Layer() override { dropStarField(); }

  bool keepsCache() const { return !m_cache.isNull() || !m_gradient.isNull(); }
  bool hasPainted() const { return m_painted; }

  void dropCache() {
    dropPicture();
    dropGradient();
    dropStarField();
    m_coverage.reset();
  }

  // Asks for a paint after a change of any input; whether the layer is opaque is settled
  // before the paint, as Qt reads it to choose what to paint under it.
  void refresh() {
    setAttribute(Qt::WA_OpaquePaintEvent, coversOpaquely());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    m_painted = true;
    // A card that shows another sky through its own keeps this one at opacity 0.
    if (m_sky->paintedOpacity() <= 0) return;
    QPainter painter(this);
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    const bool wholeScale = device.type() <= QTransform::TxScale && device.m22() == scale &&
                            scale >= 1 && scale == std::floor(scale);
    if (!wholeScale) {
      // Moved to a screen of a fractional scale: no longer opaque from the next paint on.
      if (testAttribute(Qt::WA_OpaquePaintEvent)) refresh();
      paintSky(painter);
      return;
    }
    m_quiet.painted();
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
      dropPicture();
      paintOpaque(painter, scale);
      return;
    }
    dropGradient();
    Key key{size(),
            scale,
            m_sky->m_state->painted(),
            m_sky->paintedOpacity(),
            m_sky->m_params.muted,
            m_sky->m_params.useMinGradientHeight,
            m_sky->m_params.minGradientHeight,
            m_sky->m_clipPath};
    if (m_cache.isNull() || !m_key || !(key == *m_key)) {
      if (m_cache.size() != size() * int(scale)) {
        m_cache = QPixmap(size() * int(scale));
        m_cache.setDevicePixelRatio(scale);
      }
      m_cache.fill(Qt::transparent);
      QPainter cache(&m_cache);
      paintSky(cache, scale);
      m_key.emplace(std::move(key));
    }
    painter.drawPixmap(0, 0, m_cache);
  }

 private:
  void dropPicture() {
    m_cache = QPixmap();
    m_key.reset();
  }

  void dropGradient() {
    m_gradient = QImage();
    m_gradientKey.reset();
  }

  // The stars lie in the upper half; a star's edge reaches at most a pixel below it.
  int starRows() const { return std::min(height(), height() / 2 + 2); }

  // Every pixel gets an opaque colour: full opacity, no clip, an opaque gradient over the whole
  // view (the taller band of a minimum gradient height is centred on it), and a whole-pixel
  // scale, at which the fill leaves no edge pixel partly covered.
  bool coversOpaquely() const {
    if (m_sky->paintedOpacity() < 1 || !m_sky->m_clipPath.isEmpty()) return false;
    // The muted filter keeps alpha.
    const auto& colors = m_sky->m_state->painted().gradient.colors();
    if (!std::all_of(colors.begin(), colors.end(),
                     [](const SkyColor& color) { return qAlpha(color.argb32()) == 255; }))
      return false;
    const qreal scale = devicePixelRatioF();
    return scale >= 1 && scale == std::floor(scale);
  }

  // The gradient goes on an image of its own, premultiplied as every other sky paints it (the
  // view's own format rounds some rows a level apart), and is copied in place; then the stars.
  void paintOpaque(QPainter& painter, double scale) {
    const SkyParams& params = m_sky->m_params;
    const SkyFrame& frame = m_sky->m_state->painted();
    const ColorMatrix* filter = params.muted ? &mutedMatrix() : nullptr;
    GradientKey key{size(),
                    scale,
                    frame.gradient,
                    params.muted,
                    params.useMinGradientHeight,
                    params.minGradientHeight};
    if (!m_gradientKey || !(key == *m_gradientKey)) {
      if (m_gradient.size() != size() * int(scale)) {
        m_gradient = QImage(size() * int(scale), QImage::Format_ARGB32_Premultiplied);
        m_gradient.setDevicePixelRatio(scale);
      } else {
        m_gradient.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
      }
      {
        QPainter image(&m_gradient);
        SkyPainter(frame, params.useMinGradientHeight, params.minGradientHeight)
            .paint(image, size(), filter);
      }
      // Every pixel is opaque: so marked, the copy is a plain blit rather than a blend.
      m_gradient.reinterpretAsFormat(QImage::Format_RGB32);
      m_gradientKey.emplace(std::move(key));
    }
    painter.drawImage(0, 0, m_gradient);
    drawStars(painter, frame, scale, filter);
  }

  struct GradientKey {
    QSize size;
    double scale = 1;
    SkyGradient gradient;
    bool muted = false;
    bool useMinGradientHeight = false;
    double minGradientHeight = 0;
    bool operator==(const GradientKey&) const = default;
  };

  struct Key {
    QSize size;
    double scale = 1;
    SkyFrame frame;
    double opacity = 1;
    bool muted = false;
    bool useMinGradientHeight = false;
    double minGradientHeight = 0;
    QPainterPath clip;
    bool operator==(const Key&) const = default;
  };

  // The stars of `frame` on a transparent pixmap at full opacity, shared by every sky of this
  // size and star opacity; null when every star is too faint to show (a day sky). A field
  // the sky moves off is taken out of the cache: each step of a scrub through dusk makes a
  // new one, and the cache would keep them all while nothing shows them.
  QPixmap starField(const SkyFrame& frame, double scale, const ColorMatrix* filter) {
    if (StarPainter::brightestAlpha(frame.starOpacity) * 255 < 0.25) {
      dropStarField();
      return {};
    }
    // The opacity's bits name it exactly, and print faster than its digits.
    const QString key =
        QString::asprintf("sky-stars:%dx%d@%g:%llx:%d", width(), height(), scale,
                          qulonglong(std::bit_cast<quint64>(frame.starOpacity)), filter ? 1 : 0);
    if (key != m_starKey) dropStarField();
    m_starKey = key;
    QPixmap stars;
    if (QPixmapCache::find(key, &stars)) return stars;
    if (!m_coverage || m_coverage->viewSize() != size() || m_coverage->scale() != int(scale) ||
        m_coverage->rows() != starRows())
      m_coverage.emplace(size(), int(scale), starRows());
    stars = QPixmap::fromImage(m_coverage->paint(frame.starOpacity, filter));
    QPixmapCache::insert(key, stars);
    return stars;
  }

  // Takes the field this sky last drew out of the cache and lets go of it.
  void dropStarField() {
    if (!m_starKey.isEmpty()) QPixmapCache::remove(std::exchange(m_starKey, QString()));
    m_stars = QPixmap();
    m_starsKey.reset();
  }

  // The star field of the last paint, taken again while its inputs stay, without building the
  // field and its cache key on each paint.
  const QPixmap& keptStarField(const SkyFrame& frame, double scale, const ColorMatrix* filter) {
    const StarsKey key{size(), scale, frame.starOpacity, filter != nullptr};
    if (!m_starsKey || !(key == *m_starsKey)) {
      m_stars = starField(frame, scale, filter);
      m_starsKey = key;
    }
    return m_stars;
  }

  void drawStars(QPainter& painter, const SkyFrame& frame, double scale,
                 const ColorMatrix* filter) {
    // The rows below the field are empty and not worth blending.
    const int rows = starRows();
    if (const QPixmap& stars = keptStarField(frame, scale, filter); !stars.isNull())
      painter.drawPixmap(QRectF(0, 0, width(), rows), stars,
                         QRectF(0, 0, width() * scale, rows * scale));
  }

  void paintSky(QPainter& painter, std::optional<double> cachedScale = std::nullopt) {
    const SkyParams& params = m_sky->m_params;
    const SkyFrame& frame = m_sky->m_state->painted();
    const ColorMatrix* filter = params.muted ? &mutedMatrix() : nullptr;
    const QPainterPath& clip = m_sky->m_clipPath;
    painter.setOpacity(m_sky->paintedOpacity());
    const SkyPainter sky(frame, params.useMinGradientHeight, params.minGradientHeight);
    if (clip.isEmpty()) {
      sky.paint(painter, size(), filter);
    } else {
      // A clip path is aliased in the raster engine; a filled path is not.
      const QRectF band = sky.gradientRect(size());
      painter.setRenderHint(QPainter::Antialiasing);
      painter.fillPath(clip, toLinearGradient(frame.gradient, band, filter));
      painter.setClipPath(clip);
    }
    if (cachedScale) {
      drawStars(painter, frame, *cachedScale, filter);
    } else {
      StarPainter(frame).paint(painter, size(), filter);
    }
  }

  struct StarsKey {
    QSize size;
    double scale = 1;
    double starOpacity = 0;
    bool muted = false;
    bool operator==(const StarsKey&) const = default;
  };

  Sky* m_sky;
  QPixmap m_cache;
  std::optional<Key> m_key;
  QImage m_gradient;
  std::optional<GradientKey> m_gradientKey;
  // The cache key of the star field last drawn; empty when none is.
  QString m_starKey;
  QPixmap m_stars;
  std::optional<StarsKey> m_starsKey;
  // The stars' coverage at this size: a sweep through dusk blends a new field on each frame.
  std::optional<StarField> m_coverage;
  bool m_painted = false;
  QuietPaintCache m_quiet{this, [this] {
                            if (m_cache.isNull() && m_gradient.isNull()) return false;
                            dropPicture();
                            dropGradient();
                            return true;
                          }};
};

Sky::Sky(QWidget* child, SkyParams params, QWidget* parent)
    : QWidget(parent),
      m_params(std::move(params)),
      m_layer(new Layer(this)),
      m_child(child),
      m_opacityController(AnimationClock::of(this), m_params.opacityDuration.count()),
      m_opacityFrom(m_params.opacity) {
  m_opacityController.setValue(1.0);
  connect(&m_opacityController, &AnimationController::valueChanged, m_layer, &Layer::refresh);
  m_state = std::make_unique<SkyState>(
      AnimationClock::of(this), optionsOf(m_params),
      [this](const SkyFrame&) { m_layer->refresh(); }, isVisible());
  m_layer->refresh();
  if (m_child) {
    m_child->setParent(this);
    m_child->raise();
  }
}

Sky::~Sky() = default;

SkyOptions Sky::optionsOf(const SkyParams& p) {
  return {p.time, p.location, p.phase, p.transition, p.muted};
}

void Sky::setParams(SkyParams params) {
  const double shownOpacity = paintedOpacity();
  const SkyParams old = std::exchange(m_params, std::move(params));
  // Before its first paint nothing is on screen to move from: the first frame shows the new
  // sky, not the one the view was made with.
  const bool painted = m_layer->hasPainted();
  if (m_params.opacity != old.opacity) {
    m_opacityController.setDurationMs(m_params.opacityDuration.count());
    if (painted) {
      m_opacityFrom = shownOpacity;
      m_opacityController.forward(0.0);
    } else {
      m_opacityFrom = m_params.opacity;
      m_opacityController.setValue(1.0);
    }
  }
  m_state->update(optionsOf(m_params));
  if (!painted) m_state->skipRun();
  // A change of the frame repaints through the state; these inputs only the layer reads.
  if (m_params.muted != old.muted || m_params.opacity != old.opacity ||
      m_params.useMinGradientHeight != old.useMinGradientHeight ||
      m_params.minGradientHeight != old.minGradientHeight ||
      m_params.opacityCurve != old.opacityCurve)
    m_layer->refresh();
}

double Sky::paintedOpacity() const {
  const double t = m_params.opacityCurve.valueForProgress(m_opacityController.value());
  return m_opacityFrom + (m_params.opacity - m_opacityFrom) * t;
}

void Sky::setClipPath(const QPainterPath& path) {
  if (path == m_clipPath) return;
  m_clipPath = path;
  m_layer->refresh();
}

void Sky::skipTransition() { m_state->skipRun(); }

void Sky::dropPaintCache() { m_layer->dropCache(); }

bool Sky::keepsPaintCache() const { return m_layer->keepsCache(); }

QSize Sky::sizeHint() const { return m_child ? m_child->sizeHint() : QWidget::sizeHint(); }

bool Sky::event(QEvent* event) {
  // The sky has no layout: a child whose size hint changed asks the sky, whose hint is the
  // child's, so it passes the change on.
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

void Sky::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_state->setTickerEnabled(true);
}

void Sky::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_state->setTickerEnabled(false);
}

void Sky::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_layer->setGeometry(rect());
  if (m_child) m_child->setGeometry(rect());
}

}  // namespace meridale
