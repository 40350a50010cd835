#include "app/ui/sky/sky.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/ui/kit/color_matrix.h"
#include "app/ui/sky/sky_painters.h"

namespace meridale {

namespace {
const ColorMatrix& mutedMatrix() {
  static const ColorMatrix matrix = softGreyscaleDarkenMatrix(0.8, 0.0);
  return matrix;
}
}  // namespace

// The painted lower layer: gradient, then stars, faded to the sky's opacity and cut to the
// sky's clip path. At a whole-pixel device scale it keeps what it painted as a pixmap and draws
// that again until an input changes: a scrolled list repaints every visible card's sky on each
// frame, and the hundred stars cost more than the copy. The stars are kept apart as well: a
// scrub moves every card's gradient on each step while their star opacity mostly stays.
class Sky::Layer : public QWidget {
 public:
  explicit Layer(Sky* sky) : QWidget(sky), m_sky(sky) {
    setObjectName(QStringLiteral("skyLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  ~Layer() override { dropStarField(); }

  bool keepsCache() const { return !m_cache.isNull(); }

  void dropCache() {
    m_cache = QPixmap();
    m_key.reset();
    dropStarField();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A card that shows another sky through its own keeps this one at opacity 0.
    if (m_sky->paintedOpacity() <= 0) return;
    QPainter painter(this);
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    const bool wholeScale = device.type() <= QTransform::TxScale && device.m22() == scale &&
                            scale >= 1 && scale == std::floor(scale);
    if (!wholeScale) {
      paintSky(painter);
      return;
    }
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
    const StarPainter::Field field = StarPainter::stars(size(), frame.starOpacity);
    const bool shows = std::any_of(field.begin(), field.end(),
                                   [](const Star& star) { return star.alpha * 255 >= 0.25; });
    if (!shows) {
      dropStarField();
      return {};
    }
    const QString key = QStringLiteral("sky-stars:%1x%2@%3:%4:%5")
                            .arg(width())
                            .arg(height())
                            .arg(scale)
                            .arg(frame.starOpacity, 0, 'g', 17)
                            .arg(filter ? 1 : 0);
    if (key != m_starKey) dropStarField();
    m_starKey = key;
    QPixmap stars;
    if (QPixmapCache::find(key, &stars)) return stars;
    // The stars lie in the upper half; a star's edge reaches at most a pixel below it.
    stars = QPixmap(QSize(width(), std::min(height(), height() / 2 + 2)) * int(scale));
    stars.setDevicePixelRatio(scale);
    stars.fill(Qt::transparent);
    {
      QPainter painter(&stars);
      StarPainter(frame).paint(painter, size(), filter);
    }
    QPixmapCache::insert(key, stars);
    return stars;
  }

  void dropStarField() {
    if (!m_starKey.isEmpty()) QPixmapCache::remove(std::exchange(m_starKey, QString()));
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
      if (const QPixmap stars = starField(frame, *cachedScale, filter); !stars.isNull())
        painter.drawPixmap(0, 0, stars);
    } else {
      StarPainter(frame).paint(painter, size(), filter);
    }
  }

  Sky* m_sky;
  QPixmap m_cache;
  std::optional<Key> m_key;
  // The cache key of the star field last drawn; empty when none is.
  QString m_starKey;
};

Sky::Sky(QWidget* child, SkyParams params, QWidget* parent)
    : QWidget(parent),
      m_params(std::move(params)),
      m_layer(new Layer(this)),
      m_child(child),
      m_opacityController(AnimationClock::of(this), m_params.opacityDuration.count()),
      m_opacityFrom(m_params.opacity) {
  m_opacityController.setValue(1.0);
  connect(&m_opacityController, &AnimationController::valueChanged, m_layer,
          qOverload<>(&QWidget::update));
  m_state = std::make_unique<SkyState>(
      AnimationClock::of(this), optionsOf(m_params), [this](const SkyFrame&) { m_layer->update(); },
      isVisible());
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
  if (m_params.opacity != old.opacity) {
    m_opacityFrom = shownOpacity;
    m_opacityController.setDurationMs(m_params.opacityDuration.count());
    m_opacityController.forward(0.0);
  }
  m_state->update(optionsOf(m_params));
  // A change of the frame repaints through the state; these inputs only the layer reads.
  if (m_params.muted != old.muted || m_params.useMinGradientHeight != old.useMinGradientHeight ||
      m_params.minGradientHeight != old.minGradientHeight ||
      m_params.opacityCurve != old.opacityCurve)
    m_layer->update();
}

double Sky::paintedOpacity() const {
  const double t = m_params.opacityCurve.valueForProgress(m_opacityController.value());
  return m_opacityFrom + (m_params.opacity - m_opacityFrom) * t;
}

void Sky::setClipPath(const QPainterPath& path) {
  if (path == m_clipPath) return;
  m_clipPath = path;
  m_layer->update();
}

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
