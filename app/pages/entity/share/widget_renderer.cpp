#include "app/pages/entity/share/widget_renderer.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/l10n/localization_scope.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/unhandled_error.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

namespace {

// Long enough for every animation of the cards to reach its end.
constexpr qint64 kSettleMs = 2000;

// Qt's PNG writer maps 0-100 onto zlib's levels as value * 9 / 91, so below 11 it stores the
// image uncompressed. 12 is zlib's fastest level: a few per cent larger, a third quicker.
constexpr int kPngCompression = 12;

void printRenderFailure(const std::exception_ptr& failure) {
  const UnhandledError described = describeUnhandledError({}, failure);
  qDebug().noquote() << "Error: " + QString::fromStdString(described.message);
  qDebug().noquote() << "Stack Trace: " + QString::fromStdString(described.stackTrace.toString());
}

// The root at 460 wide and as high as its layout asks at that width.
void layOut(EssentialOffscreenRenderWidget& root) {
  QLayout* layout = root.layout();
  layout->activate();
  const int height = layout->hasHeightForWidth()
                         ? layout->totalHeightForWidth(WidgetRenderer::kLayoutWidth)
                         : layout->totalSizeHint().height();
  if (height <= 0) throw std::runtime_error("The view has no height to render.");
  root.resize(WidgetRenderer::kLayoutWidth, height);
  layout->activate();
}

bool isOpaque(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) != 255) return false;
  }
  return true;
}

// The pixels and PNG bytes of the last rendering, kept for the next one: fresh buffers of
// several megabytes cost a page fault per page, a fifth of a rendering. Only the UI thread
// renders, and a capture never awaits, so one set serves every rendering.
struct CaptureBuffers {
  std::vector<uchar> pixels;
  QByteArray png;
};

CaptureBuffers& captureBuffers() {
  static CaptureBuffers buffers;
  return buffers;
}

QByteArray encodePng(const QImage& painted, QByteArray& scratch) {
  // An opaque card goes out without its alpha channel: a quarter less to filter and deflate,
  // and the same pixels. The view shares the painted bits.
  const bool opaque = isOpaque(painted);
  const QImage image(painted.constBits(), painted.width(), painted.height(), painted.bytesPerLine(),
                     opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  QBuffer buffer(&scratch);
  buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
  QImageWriter writer(&buffer, "png");
  writer.setCompression(kPngCompression);
  if (!writer.write(image))
    throw std::runtime_error("PNG encoding failed: " + writer.errorString().toStdString());
  return QByteArray(scratch.constData(), scratch.size());
}

RenderedImage capture(EssentialOffscreenRenderWidget& root) {
  const double scale = double(WidgetRenderer::kImageWidth) / WidgetRenderer::kLayoutWidth;
  const QSize size(WidgetRenderer::kImageWidth, qRound(root.height() * scale));
  CaptureBuffers& buffers = captureBuffers();
  const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
  const auto needed = std::size_t(bytesPerLine) * std::size_t(size.height());
  if (buffers.pixels.size() < needed) buffers.pixels.resize(needed);
  QImage image(buffers.pixels.data(), size.width(), size.height(), bytesPerLine,
               QImage::Format_ARGB32_Premultiplied);
  // Painted at the scale as a pixel ratio: a scaled painter would clip the children to their
  // unscaled rectangles.
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  image.setDevicePixelRatio(1);
  return {encodePng(image, buffers.png), size};
}

}  // namespace

OffscreenSurroundings OffscreenSurroundings::of(const QWidget* context) {
  OffscreenSurroundings surroundings{.theme = ThemeProvider::themeOf(context)};
  if (const LocalizationScope* scope = LocalizationScope::find(context)) {
    surroundings.locale = scope->locale();
    surroundings.direction = scope->textDirection();
  }
  if (context) surroundings.font = context->font();
  surroundings.images = ImageCache::of(context);
  return surroundings;
}

EssentialOffscreenRenderWidget::EssentialOffscreenRenderWidget(OffscreenSurroundings surroundings)
    : m_surroundings(std::move(surroundings)) {
  setAttribute(Qt::WA_DontShowOnScreen);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  setFont(m_surroundings.font);
  new LocalizationScope(this, m_surroundings.locale);
  setLayoutDirection(m_surroundings.direction);
  AncestorLookup::provide(this, new ThemeProvider(m_surroundings.theme, this));
  m_clock = new ManualAnimationClock(this);
  AncestorLookup::provide(this, m_clock);
  if (m_surroundings.images) AncestorLookup::provide(this, m_surroundings.images);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setSizeConstraint(QLayout::SetNoConstraint);
}

void EssentialOffscreenRenderWidget::setChild(QWidget* child) {
  delete m_child;
  m_child = child;
  if (m_child) layout()->addWidget(m_child);
}

EssentialOffscreenRenderWidget::~EssentialOffscreenRenderWidget() = default;

ImageCache* EssentialOffscreenRenderWidget::images() const {
  return m_surroundings.images ? m_surroundings.images : ImageCache::shared();
}

void EssentialOffscreenRenderWidget::settle() {
  m_clock->advance(kSettleMs, kSettleMs);
  QCoreApplication::processEvents();
  WidgetObserver::flushAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  m_clock->advance(kSettleMs, kSettleMs);
}

QCoro::Task<RenderedImage> WidgetRenderer::createImageFromWidget(
    std::function<QWidget*(QWidget* parent)> build, QWidget* context,
    std::chrono::milliseconds pictureWait) {
  std::exception_ptr failure;
  try {
    const OffscreenSurroundings surroundings = OffscreenSurroundings::of(context);
    auto root = std::make_unique<EssentialOffscreenRenderWidget>(surroundings);
    QWidget* view = build(root.get());
    if (!view) throw std::runtime_error("The view to render was not built.");
    root->setChild(view);
    layOut(*root);
    root->show();
    root->settle();
    ImageCache* images = root->images();
    if (images->hasPendingLoads()) {
      // Pictures still loading get up to a second; cached ones are already drawn.
      QPointer<EssentialOffscreenRenderWidget> alive = root.get();
      co_await qCoro(images, &ImageCache::loadsSettled, pictureWait);
      if (!alive) throw std::runtime_error("The off-screen view was destroyed.");
      root->settle();
    }
    layOut(*root);
    root->settle();
    RenderedImage image = capture(*root);
    co_return image;
  } catch (...) {
    failure = std::current_exception();
  }
  printRenderFailure(failure);
  co_return RenderedImage{};
}

}  // namespace meridale
