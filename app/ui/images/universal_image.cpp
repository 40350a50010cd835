#include "app/ui/images/universal_image.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

UniversalImage::UniversalImage(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {}

UniversalImage::~UniversalImage() = default;

// Rounds each given side, so 47.5 becomes 48; a side not given becomes 0.
QSize UniversalImage::sizeHint() const {
  const auto px = [](const std::optional<double>& v, int fallback) {
    return v ? int(std::lround(*v)) : fallback;
  };
  return {px(m_options.width, 0), px(m_options.height, 0)};
}

void UniversalImage::showEvent(QShowEvent*) {
  // Loading waits until the view is placed, so it finds the cache provided above it.
  if (!m_started) startLoading();
}

void UniversalImage::startLoading() {
  m_started = true;
  const int decodeWidth = m_options.cacheWidth.value_or(0);
  switch (m_options.type) {
    case UniversalImageType::network: {
      // A cached picture is answered inside fetch and shows at once, without a fade.
      m_fetching = true;
      ImageCache::of(this)->fetch(
          m_options.url, decodeWidth, this,
          [this](const ImageResult& result) { onLoaded(result, !m_fetching); });
      m_fetching = false;
      // An answer given inside fetch has already set the picture or the error, so the placeholder
      // is made only while both are still missing.
      if (m_image.isNull() && m_error.isEmpty() && m_options.placeholderBuilder)
        setStandIn(m_options.placeholderBuilder(this));
      break;
    }
    case UniversalImageType::asset:
      onLoaded(loadAsset(m_options.assetPath, decodeWidth), false);
      break;
    case UniversalImageType::file:
      // No screen shows a file picture.
      onLoaded({{}, QStringLiteral("File pictures are not supported")}, false);
      break;
  }
}

void UniversalImage::onLoaded(const ImageResult& result, bool fade) {
  if (!result.ok()) {
    m_error = result.error;
    // Without an error builder this removes the placeholder and leaves the view empty.
    setStandIn(m_options.errorBuilder ? m_options.errorBuilder(this, m_error) : nullptr);
    update();
    return;
  }
  m_image = result.image;
  if (!fade) {
    setStandIn(nullptr);
    update();
    return;
  }
  m_fade = std::make_unique<AnimationController>(AnimationClock::of(this), kFadeMs);
  // Each step lowers the placeholder's opacity and repaints the picture. A placeholder without a
  // TransformEffect keeps its opacity until the end of the run removes it.
  connect(m_fade.get(), &AnimationController::valueChanged, this, [this](double t) {
    if (auto* standIn = m_standIn.data()) {
      if (TransformEffect* effect = TransformEffect::of(standIn)) {
        TransformEffect::Values values = effect->values();
        values.fade = 1.0 - Curves::easeOut().valueForProgress(t);
        effect->setValues(values);
      }
    }
    update();
  });
  connect(m_fade.get(), &AnimationController::runCompleted, this, [this] { setStandIn(nullptr); });
  m_fade->forward(0.0);
}

void UniversalImage::setStandIn(QWidget* widget) {
  if (m_standIn) m_standIn->deleteLater();
  m_standIn = widget;
  if (!widget) return;
  widget->setParent(this);
  widget->setGeometry(rect());
  // Qt keeps a child hidden when it is added to a parent already on screen, so it must be shown
  // explicitly.
  widget->show();
}

void UniversalImage::resizeEvent(QResizeEvent*) {
  if (m_standIn) m_standIn->setGeometry(rect());
}

void UniversalImage::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) return;
  QPainter painter(this);
  // Once the run ends, isAnimating is false and the picture is drawn at full opacity.
  if (m_fade && m_fade->isAnimating())
    painter.setOpacity(Curves::easeIn().valueForProgress(m_fade->value()));
  paintCover(painter, m_image, rect());
}

void paintCover(QPainter& painter, const QImage& image, const QRectF& target,
                const QPainterPath* clip) {
  if (image.isNull() || target.isEmpty()) return;
  // The larger ratio fills both sides. A 400x200 picture in a 100x100 target at 0,0 gets scale
  // 0.5, is drawn 200x100 from x = -50, and loses 50 pixels at each side.
  const double scale = std::max(target.width() / image.width(), target.height() / image.height());
  const QSizeF drawn(image.width() * scale, image.height() * scale);
  const QPointF origin(target.center().x() - drawn.width() / 2,
                       target.center().y() - drawn.height() / 2);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (clip) {
    // A clip path is aliased in the raster engine; filling with an image brush is not.
    painter.setRenderHint(QPainter::Antialiasing);
    QBrush brush(image);
    // Points are scaled first and then moved, so the origin stays in painter units.
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()).scale(scale, scale));
    painter.setPen(Qt::NoPen);
    // Only the path bounds this fill, and an image brush repeats, so the clip must stay within the
    // drawn picture to avoid tiling.
    painter.fillPath(*clip, brush);
  } else {
    painter.setClipRect(target);
    painter.drawImage(QRectF(origin, drawn), image);
  }
  painter.restore();
}

}  // namespace meridale
