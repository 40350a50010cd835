#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <any>
#include <functional>

class QWidget;

namespace meridale {

/// Pushes that give the window title back to the caller's page when the pushed page closes.
class RouterHelper {
 public:
  /// Pushes `location` on the router above `context`; when the page completes, sets `title`
  /// (the caller's own) as the window title, then completes with the page's result. Throws
  /// BadStateError when `context` has no router above it.
  static QCoro::Task<std::any> pushTitle(const QWidget* context, QString location, QString title,
                                         std::any extra = {});
  /// The same with the title read only when the caller's page shows again, for a page whose
  /// title may change meanwhile (an entity renamed on the pushed page).
  static QCoro::Task<std::any> pushTitle(const QWidget* context, QString location,
                                         std::function<QString()> title, std::any extra = {});
  /// The same for the route named `name`.
  static QCoro::Task<std::any> pushTitleNamed(const QWidget* context, QString name, QString title,
                                              QMap<QString, QString> pathParameters = {},
                                              std::any extra = {});
  /// The same with the title read when the caller's page shows again (the language may have
  /// changed on the pushed page).
  static QCoro::Task<std::any> pushTitleNamed(const QWidget* context, QString name,
                                              std::function<QString()> title,
                                              QMap<QString, QString> pathParameters = {},
                                              std::any extra = {});
};

}  // namespace meridale
