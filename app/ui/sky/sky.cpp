#include "app/ui/sky/sky.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/ui/kit/color_matrix.h"
#include "app/ui/sky/sky_painters.h"

namespace meridale {

namespace {
const ColorMatrix& mutedMatrix() {
  static const ColorMatrix matrix = softGreyscaleDarkenMatrix(0.8, 0.0);
  return matrix;
}
}  // namespace

// The painted lower layer: gradient, then stars, faded to the sky's opacity.
class Sky::Layer : public QWidget {
 public:
  explicit Layer(Sky* sky) : QWidget(sky), m_sky(sky) {
    setObjectName(QStringLiteral("skyLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const SkyParams& params = m_sky->m_params;
    const SkyFrame& frame = m_sky->m_state->painted();
    const ColorMatrix* filter = params.muted ? &mutedMatrix() : nullptr;
    QPainter painter(this);
    painter.setOpacity(m_sky->paintedOpacity());
    SkyPainter(frame, params.useMinGradientHeight, params.minGradientHeight)
        .paint(painter, size(), filter);
    StarPainter(frame).paint(painter, size(), filter);
  }

 private:
  Sky* m_sky;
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

QSize Sky::sizeHint() const { return m_child ? m_child->sizeHint() : QWidget::sizeHint(); }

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
