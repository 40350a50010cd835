#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <optional>

#include "meridale_export.h"

namespace meridale {

/// The process-wide stream of page titles. A broadcast: a title sent while nobody listens is
/// lost.
class SystemTitleStream : public QObject {
  Q_OBJECT
 public:
  /// The one stream, made on first use.
  static SystemTitleStream& instance();

 signals:
  void titleSent(const std::optional<QString>& title);

 private:
  SystemTitleStream() = default;
};

/// Sends a page title (none for no title) to whoever shows the window title.
void setSystemTitle(const std::optional<QString>& title);

/// "Meridale", or "Meridale | " and the title.
MERIDALE_EXPORT QString windowTitleText(const std::optional<QString>& title);

/// Keeps the window title in step with the page that shows: stores each title sent and applies
/// it to the window it is in, again on every rebuild (a theme change, being shown, moving to
/// another window).
class SystemTitleHandler : public QWidget {
  Q_OBJECT
 public:
  /// Wraps `child`, which fills the handler.
  explicit SystemTitleHandler(QWidget* child, QWidget* parent = nullptr);
  ~SystemTitleHandler() override;

  /// The last title received; none at first.
  const std::optional<QString>& title() const { return m_title; }
  QWidget* child() const { return m_child; }

 protected:
  bool event(QEvent* event) override;

 private:
  void apply();

  QWidget* m_child;
  std::optional<QString> m_title;
  QMetaObject::Connection m_subscription;
  QMetaObject::Connection m_themeChanges;
};

}  // namespace meridale
