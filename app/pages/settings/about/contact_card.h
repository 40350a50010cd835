#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

namespace meridale {

/// Where a contact card's picture comes from: an application asset, else a network address.
struct ContactImage {
  QString assetPath;
  QString networkUrl;
};

/// A round 32 px link picture with a 2 px ring in the primary colour. The picture grows
/// inside its ring while hovered (1.0625) and pressed (1.125); a release over the card opens
/// `url`, unless it is empty. The card handles its own clicks, so a row around it never sees them.
class ContactCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 32;
  static constexpr double kRingWidth = 2;

  ContactCard(ContactImage image, QUrl url, QWidget* parent = nullptr);

  /// 1 + x / 8, x being 1 pressed, 0.5 hovered, else 0.
  double pictureScale() const;
  bool hovered() const { return m_hovered; }
  bool pressed() const { return m_pressed; }
  const QImage& picture() const { return m_picture; }
  const QUrl& url() const { return m_url; }

  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void load();

  ContactImage m_image;
  QUrl m_url;
  QImage m_picture;
  bool m_loading = false;
  bool m_hovered = false;
  bool m_pressed = false;
};

}  // namespace meridale
