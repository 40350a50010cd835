#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

namespace meridale {

/// A filled circle with an optional glyph and an optional cached network picture that covers
/// it once loaded; the glyph lies under the picture, or over it when asked.
class CirclePicture : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    double radius = 24;
    /// May be a gradient in object-bounding coordinates, so it follows the circle.
    QBrush fill;
    QString glyph;
    double glyphSize = 20;
    QColor glyphColor;
    bool glyphOverPicture = false;
    std::optional<QString> pictureUrl;
  };

  explicit CirclePicture(Options options, QWidget* parent = nullptr);

  void setOptions(Options options);
  const Options& options() const { return m_options; }
  /// The picture once it has loaded.
  const QImage& picture() const { return m_picture; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  QRectF circle() const;

 private:
  void load();
  void paintGlyph(QPainter& painter) const;

  Options m_options;
  QImage m_picture;
  // The address the picture was loaded (or is loading) for.
  std::optional<QString> m_loadedUrl;
};

}  // namespace meridale
