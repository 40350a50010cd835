/*
 * Supplies simple painted widgets for the start-up locations and for locations without a route.
 * The route list pairs each path with a factory that creates the widget from the location it is
 * called with.
 */
#include "app/routing/stub_pages.h"

#include <QPainter>

#include "app/ui/theme/theme_provider.h"
#include "app/utils/title_bar_strip.h"

namespace meridale {

StubPage::StubPage(QString location, QWidget* parent)
    : QWidget(parent), m_location(std::move(location)) {
  setObjectName(m_location);
}

void StubPage::paintEvent(QPaintEvent*) {
  // Looked up on every paint, so a repaint picks up the theme in force then.
  const AppTheme& theme = ThemeProvider::themeOf(this);
  QPainter painter(this);
  painter.fillRect(rect(), theme.pageBackground);
  QFont font(theme.fontFamily);
  font.setPixelSize(16);
  painter.setFont(font);
  painter.setPen(theme.colors.onSurfaceVariant);
  // The location is a path, not a user-facing text: these pages exist only until the screens.
  painter.drawText(rect().adjusted(0, titleBarStripHeight(), 0, 0), Qt::AlignCenter, m_location);
}

std::vector<Router::Route> stubRoutes() {
  std::vector<Router::Route> routes;
  // Each factory call makes a new widget without a parent, leaving its ownership to the caller.
  for (const char* path : {kHomeLocation, kWelcomeLocation, kInternetRequiredLocation})
    routes.push_back({path, [](const QString& location) { return new StubPage(location); }});
  return routes;
}

QWidget* stubErrorPage(const QString& location) { return new StubPage(location); }

}  // namespace meridale
