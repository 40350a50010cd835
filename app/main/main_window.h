#pragma once

#include <QPointer>
#include <QWidget>

#include "app/ui/theme/app_theme.h"
#include "meridale_export.h"

namespace meridale {

class FrameStats;
class ThemeProvider;

/// The application's one window: shows the root view (the router's page, or the start-up
/// failure screen) under the window's overlay layer. Created hidden; start-up shows it.
class MERIDALE_EXPORT MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  /// Replaces the root view; the window owns it.
  void setRootView(QWidget* view);
  QWidget* rootView() const { return m_root; }
  /// Whether a root view has painted yet.
  bool painted() const { return m_painted; }
  /// The theme every view below reads.
  void setTheme(AppTheme theme);
  /// Times each paint pass of the window into `stats` (null: none).
  void setFrameStats(FrameStats* stats) { m_frameStats = stats; }

 signals:
  /// The root view has painted for the first time.
  void firstPaint();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ThemeProvider* m_theme;
  QPointer<QWidget> m_root;
  bool m_painted = false;
  FrameStats* m_frameStats = nullptr;
};

}  // namespace meridale
