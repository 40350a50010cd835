#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <any>
#include <memory>
#include <vector>

#include "app/routing/page_registry.h"
#include "app/routing/page_transitions.h"
#include "app/routing/route_definition.h"
#include "app/routing/router_state.h"
#include "meridale_export.h"
#include "packages/tamsel/completer.h"

class QWidget;

namespace meridale {

/// A page of the history as the navigators show it.
struct RouterPage {
  PageSetup setup;
  RouterState state;
  /// The registered page's name.
  QString page;
  std::any argument;
  /// Index of the shell whose navigator shows it; -1 for the not-found page.
  int shell = -1;
};

/// Where one navigation ends after its redirects.
struct RouteResolution {
  /// The matched route and its parents, outermost first; the not-found page alone.
  std::vector<RouterPage> pages;
  bool notFound = false;
  int redirects = 0;
  /// The final location.
  QString location;
};

/// The application's router: matches locations against the route tree of two shells, runs the
/// redirects and guards, and keeps the history that the navigators show. Going replaces the
/// history; pushing adds a page whose result the caller awaits.
class MERIDALE_EXPORT Router : public QObject {
  Q_OBJECT
 public:
  /// Page name of the router's error page.
  static constexpr const char* kNotFoundPage = "NotFoundPage";

  /// Builds the tree and goes to the initial location.
  explicit Router(RouterConfig config, QObject* parent = nullptr);
  ~Router() override;

  /// The location of the page on top, with its query.
  QString currentLocation() const;
  /// The page on top.
  const RouterPage& currentPage() const { return m_stack.back().page; }
  /// The history, bottom first.
  std::vector<const RouterPage*> pages() const;
  const std::vector<ShellDefinition>& shells() const { return m_config.shells; }
  PageRegistry& registry() { return m_registry; }
  const PageRegistry& registry() const { return m_registry; }

  /// The not-found page for `state`; its action goes to "/", which the top-level redirect
  /// turns into the home page.
  RouterPage buildNotFoundPage(RouterState state) const;
  /// Where `location` ends after the redirects, without navigating.
  RouteResolution resolve(const QString& location, const std::any& extra = {}) const;
  /// The location of the named route with its parameters; throws std::invalid_argument for an
  /// unknown name or a missing parameter.
  QString namedLocation(const QString& name, const QMap<QString, QString>& pathParameters = {},
                        const QMap<QString, QString>& queryParameters = {}) const;

  /// Replaces the history with the pages of `location`.
  void go(const QString& location, std::any extra = {});
  void goNamed(const QString& name, const QMap<QString, QString>& pathParameters = {},
               const QMap<QString, QString>& queryParameters = {}, std::any extra = {});
  /// Adds the page of `location` on top; completes with the result it is popped with (empty
  /// when it leaves otherwise).
  QCoro::Task<std::any> push(const QString& location, std::any extra = {});
  QCoro::Task<std::any> pushNamed(const QString& name,
                                  const QMap<QString, QString>& pathParameters = {},
                                  std::any extra = {});
  bool canPop() const { return m_stack.size() > 1; }
  /// Closes the page on top with `result`; the last page stays.
  void pop(std::any result = {});
  /// Runs the redirects of the current location again, for guard values that changed.
  void refresh();

  /// The router of the view tree above `widget` (a RouterView provides it), or nullptr.
  static Router* of(const QWidget* widget);

 signals:
  /// The history changed.
  void stackChanged();
  void locationChanged(const QString& location);

 private:
  struct CompiledRoute;
  struct Entry {
    RouterPage page;
    /// Set for a pushed page: finished when it leaves the history.
    std::optional<Completer<std::any>> result;
  };

  void compile(const std::vector<RouteDefinition>& routes, int shell, const QString& parentPath,
               std::vector<int> ancestors);
  const CompiledRoute* match(const QString& location, QMap<QString, QString>& params) const;
  RouterPage pageFor(const CompiledRoute& route, RouterState state) const;
  void replaceStack(std::vector<Entry> entries);
  void changed(const QString& from);

  RouterConfig m_config;
  PageRegistry m_registry;
  std::vector<CompiledRoute> m_routes;
  std::vector<Entry> m_stack;
  quint64 m_pushes = 0;
};

}  // namespace meridale
