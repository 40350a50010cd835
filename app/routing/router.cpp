#include "app/routing/router.h"

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

Router::Router(QString initialLocation, std::vector<Route> routes, PageFactory errorPage,
               QObject* parent)
    : QObject(parent), m_location(std::move(initialLocation)), m_errorPage(std::move(errorPage)) {
  for (Route& route : routes) m_routes.emplace(route.path, std::move(route.page));
}

bool Router::hasRoute(const QString& location) const { return m_routes.contains(location); }

void Router::go(const QString& location) {
  if (location == m_location) return;
  m_location = location;
  VellLogger::info<Router>("Navigating", {.data = {{{"location", location.toStdString()}}}});
  emit locationChanged(m_location);
}

QWidget* Router::buildPage(const QString& location) const {
  const auto it = m_routes.find(location);
  if (it != m_routes.end()) return it->second(location);
  VellLogger::warning<Router>("No route for location",
                              {.data = {{{"location", location.toStdString()}}}});
  return m_errorPage(location);
}

}  // namespace meridale
