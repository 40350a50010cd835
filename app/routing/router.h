#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

namespace meridale {

/// Maps locations ("/home") to the pages shown there and keeps the current location.
class Router : public QObject {
  Q_OBJECT
 public:
  /// Builds the page of a location; the caller owns it.
  using PageFactory = std::function<QWidget*(const QString& location)>;

  struct Route {
    QString path;
    PageFactory page;
  };

  /// A router that starts at `initialLocation`; a location without a route shows `errorPage`.
  Router(QString initialLocation, std::vector<Route> routes, PageFactory errorPage,
         QObject* parent = nullptr);

  /// The location shown now.
  QString currentLocation() const { return m_location; }
  /// Whether a route matches `location`.
  bool hasRoute(const QString& location) const;
  /// Shows `location`; going to the current location again does nothing.
  void go(const QString& location);
  /// A new page for `location`: its route's, else the error page.
  QWidget* buildPage(const QString& location) const;

 signals:
  void locationChanged(const QString& location);

 private:
  QString m_location;
  std::map<QString, PageFactory> m_routes;
  PageFactory m_errorPage;
};

}  // namespace meridale
