#pragma once

#include <QWidget>

#include "app/routing/router.h"

namespace meridale {

/// Locations that start-up may choose as the first screen.
inline constexpr const char* kHomeLocation = "/home";
inline constexpr const char* kWelcomeLocation = "/welcome";
inline constexpr const char* kInternetRequiredLocation = "/internet-required";

/// A placeholder page until the real screen lands: the theme's page background with the
/// location written in its centre, below the title-bar strip.
class StubPage : public QWidget {
  Q_OBJECT
 public:
  explicit StubPage(QString location, QWidget* parent = nullptr);

  QString location() const { return m_location; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_location;
};

/// The routes of the first screens, each showing a stub page.
std::vector<Router::Route> stubRoutes();
/// The page shown for a location without a route.
QWidget* stubErrorPage(const QString& location);

}  // namespace meridale
