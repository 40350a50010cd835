#include "app/routing/router_helper.h"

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

QCoro::Task<std::any> titledResult(QCoro::Task<std::any> pushed, QString title) {
  std::any result = co_await std::move(pushed);
  setSystemTitle(title);
  co_return result;
}

}  // namespace

QCoro::Task<std::any> RouterHelper::pushTitle(const QWidget* context, QString location,
                                              QString title, std::any extra) {
  return titledResult(routerAbove(context).push(location, std::move(extra)), std::move(title));
}

QCoro::Task<std::any> RouterHelper::pushTitleNamed(const QWidget* context, QString name,
                                                   QString title,
                                                   QMap<QString, QString> pathParameters,
                                                   std::any extra) {
  return titledResult(routerAbove(context).pushNamed(name, pathParameters, std::move(extra)),
                      std::move(title));
}

}  // namespace meridale
