/*
 * Pushes a page on the router found above a widget and gives the window title back once that page
 * completes. The public overloads differ in how they name the target and supply the title; each
 * ends in one shared coroutine that awaits the push, compares locations and passes the result on.
 * Fixed titles are wrapped as functions so that both kinds take the same path.
 */
#include "app/routing/router_helper.h"

#include <QPointer>

#include "app/routing/router.h"
#include "app/ui/system_title/system_title.h"
#include "packages/tamsel/errors.h"

namespace meridale {

namespace {

Router& routerAbove(const QWidget* context) {
  Router* router = Router::of(context);
  if (!router) throw BadStateError("No router above this view.");
  return *router;
}

// The title comes back only when the pusher's page shows again; a page that replaced the
// whole history (a go elsewhere) has set its own.
QCoro::Task<std::any> titledResult(Router& router, QString from, QCoro::Task<std::any> pushed,
                                   std::function<QString()> title) {
  // The reference would dangle if the router died while the page is open, so a guarded pointer is
  // taken before the first suspension.
  const QPointer<Router> alive(&router);
  std::any result = co_await std::move(pushed);
  // Pushed from "/a" and popped, the location is "/a" again and the title is set; after a go to
  // "/b" it differs and the title stays. The title function runs only past this check.
  if (alive && alive->currentLocation() == from) setSystemTitle(title());
  co_return result;
}

std::function<QString()> fixed(QString title) {
  return [title = std::move(title)] { return title; };
}

}  // namespace

QCoro::Task<std::any> RouterHelper::pushTitle(const QWidget* context, QString location,
                                              QString title, std::any extra) {
  // This is a plain function, not a coroutine, so a missing router throws at the call itself
  // instead of when the task is awaited.
  Router& router = routerAbove(context);
  // Read in its own statement before the push: argument evaluation order is unspecified, so inside
  // the call below it could already give the pushed location.
  const QString from = router.currentLocation();
  return titledResult(router, from, router.push(location, std::move(extra)),
                      fixed(std::move(title)));
}

QCoro::Task<std::any> RouterHelper::pushTitle(const QWidget* context, QString location,
                                              std::function<QString()> title, std::any extra) {
  Router& router = routerAbove(context);
  const QString from = router.currentLocation();
  return titledResult(router, from, router.push(location, std::move(extra)), std::move(title));
}

QCoro::Task<std::any> RouterHelper::pushTitleNamed(const QWidget* context, QString name,
                                                   QString title,
                                                   QMap<QString, QString> pathParameters,
                                                   std::any extra) {
  Router& router = routerAbove(context);
  const QString from = router.currentLocation();
  return titledResult(router, from, router.pushNamed(name, pathParameters, std::move(extra)),
                      fixed(std::move(title)));
}

QCoro::Task<std::any> RouterHelper::pushTitleNamed(const QWidget* context, QString name,
                                                   std::function<QString()> title,
                                                   QMap<QString, QString> pathParameters,
                                                   std::any extra) {
  Router& router = routerAbove(context);
  const QString from = router.currentLocation();
  return titledResult(router, from, router.pushNamed(name, pathParameters, std::move(extra)),
                      std::move(title));
}

}  // namespace meridale
