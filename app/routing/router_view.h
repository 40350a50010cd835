#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "app/routing/router.h"
#include "meridale_export.h"

namespace meridale {

class NavigatorKey;
class PageNavigator;

/// The root navigator: shows the router's history. Each shell has its own nested navigator,
/// wrapped by the shell's builder; only the shell of the top page shows. Pages lower in the
/// history stay alive while hidden, and the top page comes and goes with its transition.
class MERIDALE_EXPORT RouterView : public QWidget {
  Q_OBJECT
 public:
  /// Mounts itself on `key` when given.
  explicit RouterView(Router& router, QWidget* parent = nullptr, NavigatorKey* key = nullptr);
  ~RouterView() override;

  Router& router() const { return *m_router; }
  /// The widget of the page on top.
  QWidget* page() const;
  /// The widget of the page with `key`, alive while the page is in the history.
  QWidget* pageWidget(const QString& key) const;
  /// Whether a page is coming in or going now.
  bool isTransitioning() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shell {
    QPointer<QWidget> frame;
    PageNavigator* navigator = nullptr;
  };

  void sync();
  PageNavigator* navigatorOf(int shell, const RouterState& state);

  Router* m_router;
  std::vector<Shell> m_shells;
  // Pages outside every shell: the not-found page.
  PageNavigator* m_rootNavigator;
};

}  // namespace meridale
