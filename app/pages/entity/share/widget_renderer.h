#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QLocale>
#include <QSize>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "app/l10n/app_locale.h"
#include "app/ui/theme/app_theme.h"

namespace meridale {

class ImageCache;
class ManualAnimationClock;

/// What an off-screen view takes from the window it is made for.
struct OffscreenSurroundings {
  AppTheme theme;
  AppLocale locale{u"en"};
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QFont font;
  /// Where its pictures load; none is the application's cache.
  ImageCache* images = nullptr;

  /// The theme, language, direction, font and picture cache in effect at `context`.
  static OffscreenSurroundings of(const QWidget* context);
};

/// The root of an off-screen view tree: the caller's language and direction, theme, font and
/// picture cache above a transparent surface holding the child. Its animations run on a clock
/// of its own that only moves when `settle` moves it, so nothing ticks in the tree.
class EssentialOffscreenRenderWidget : public QWidget {
  Q_OBJECT
 public:
  explicit EssentialOffscreenRenderWidget(OffscreenSurroundings surroundings);
  ~EssentialOffscreenRenderWidget() override;

  /// Takes `child` over as the one view of the tree; build it with this root as its parent,
  /// so that it finds the surroundings from the start.
  void setChild(QWidget* child);
  QWidget* child() const { return m_child; }
  ImageCache* images() const;
  /// Finishes every started animation and queued refresh, then lays the tree out anew.
  void settle();

 private:
  OffscreenSurroundings m_surroundings;
  QWidget* m_child = nullptr;
  ManualAnimationClock* m_clock;
};

/// A rendered PNG and its size in pixels; both none after a failure.
struct RenderedImage {
  std::optional<QByteArray> bytes;
  std::optional<QSize> size;
};

/// Renders views off screen into PNG images.
class WidgetRenderer {
 public:
  WidgetRenderer() = delete;

  static constexpr int kLayoutWidth = 460;
  static constexpr int kImageWidth = 1024;
  static constexpr std::chrono::milliseconds kPictureWait{1000};

  /// Builds the view from `build` (given the tree's root as parent) under the surroundings of
  /// `context`, lays it out 460 wide at the height its layout asks for, waits for its pending
  /// pictures (at most `pictureWait`), and paints it 1024 pixels wide. Any failure, a throwing
  /// `build` included, prints "Error: " and "Stack Trace: " lines and gives (none, none). The tree
  /// is gone when the task ends.
  static QCoro::Task<RenderedImage> createImageFromWidget(
      std::function<QWidget*(QWidget* parent)> build, QWidget* context,
      std::chrono::milliseconds pictureWait = kPictureWait);
};

}  // namespace meridale
