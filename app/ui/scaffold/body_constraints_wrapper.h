#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace meridale {

/// Frames a page body on wide windows: when the window (not this widget) is wider than 600, it
/// paints its colour and keeps the child at the top centre, at most 400 wide with `limitWidth`.
/// At 600 or less the child fills it and nothing is painted.
class BodyConstraintsWrapper : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideWindowWidth = 600;

  struct Options {
    std::optional<QColor> color;  // painted on wide windows only
    bool limitWidth = false;      // at most the default window width, 400
  };

  /// Takes ownership of `child`.
  BodyConstraintsWrapper(QWidget* child, Options options, QWidget* parent = nullptr);

  QWidget* child() const { return m_child; }
  const Options& options() const { return m_options; }
  void setOptions(Options options);
  /// Whether the window is wide enough for the frame.
  bool isFramed() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  void watchWindow();

  QWidget* m_child;
  Options m_options;
  QPointer<QWidget> m_window;
};

}  // namespace meridale
