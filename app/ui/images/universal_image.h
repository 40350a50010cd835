#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/ui/images/image_cache.h"

namespace meridale {

class AnimationController;

enum class UniversalImageType { network, file, asset };

// The one view through which a screen draws a picture from the network or from the
// application's assets. The picture covers the view (scaled to fill, cropped, centred).
// A network picture fades in over 100 ms while its placeholder fades out.
class UniversalImage : public QWidget {
  Q_OBJECT
 public:
  using PlaceholderBuilder = std::function<QWidget*(QWidget* context)>;
  using ErrorBuilder = std::function<QWidget*(QWidget* context, const QString& error)>;

  static constexpr qint64 kFadeMs = 100;

  struct Options {
    UniversalImageType type = UniversalImageType::asset;
    QString url;        // for network
    QString assetPath;  // for asset
    std::optional<double> width, height;
    // The width in pixels at which the picture is decoded and kept.
    std::optional<int> cacheWidth;
    PlaceholderBuilder placeholderBuilder;
    ErrorBuilder errorBuilder;
  };

  explicit UniversalImage(Options options, QWidget* parent = nullptr);
  ~UniversalImage() override;

  // The picture, once loaded.
  const QImage& image() const { return m_image; }
  // Why loading failed; empty while loading or after success.
  const QString& error() const { return m_error; }
  // The placeholder or error view in place of the picture, if any.
  QWidget* standIn() const { return m_standIn; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void startLoading();
  void onLoaded(const ImageResult& result, bool fade);
  void setStandIn(QWidget* widget);

  Options m_options;
  bool m_started = false;
  bool m_fetching = false;
  QImage m_image;
  QString m_error;
  QPointer<QWidget> m_standIn;
  std::unique_ptr<AnimationController> m_fade;
};

// Paints `image` covering `target` (scaled to fill, cropped, centred), clipped to
// `clip` when given, with low filter quality.
void paintCover(QPainter& painter, const QImage& image, const QRectF& target,
                const QPainterPath* clip = nullptr);

}  // namespace meridale
