#pragma once

#include <QMarginsF>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/ui/anchored_overlay/anchor_painter.h"

namespace meridale {

template <class T>
class AnimatedValue;

// A pop-over body: `child` in a box with rounded corners, clipped with a hard edge,
// with the arrow, shadow and outline painted behind it. The widget reaches
// `kPaintRoom` past the margin on every side, so the arrow and the shadow fit in it.
class AnchoredContainer : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPaintRoom = 24;

  struct Settings {
    AnchorEdge anchorEdge = AnchorEdge::top;
    std::optional<double> anchorOffset;
    std::optional<BorderSide> border;
    // How long the arrow offset and the width take to reach new values.
    qint64 durationMs = 0;
    double borderRadius = 8;
    QMarginsF margin;
    std::optional<double> width;
  };

  explicit AnchoredContainer(QWidget* child, QWidget* parent = nullptr);
  ~AnchoredContainer() override;

  // Moves the arrow offset and width towards the new values over the duration.
  void setSettings(const Settings& settings);
  const Settings& settings() const { return m_settings; }
  // The largest body with its margin; a longer child is cut (or scrolls, in a scroll area).
  void setMaximumBodySize(const QSizeF& size);
  // The body box (inside the margin) in this widget's coordinates.
  QRectF bodyBox() const;
  // The painter for the values shown now.
  AnchorPainter painter() const;
  QWidget* child() const { return m_child; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QSizeF bodySizeFor(double width) const;
  void layoutChild();

  Settings m_settings;
  QWidget* m_clip;
  QWidget* m_child;
  QSizeF m_maxBody{1e6, 1e6};
  AnchorShadows m_shadows = AnchorPainter::defaultShadows();
  std::unique_ptr<AnimatedValue<double>> m_offset;
  std::unique_ptr<AnimatedValue<double>> m_width;
};

}  // namespace meridale
