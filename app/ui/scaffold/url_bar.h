#pragma once

#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace meridale {

class LocationNavigator;

/// The developer bar that shows the path of the router's current location and goes to a
/// typed one on Enter. What the user types stays until the route changes.
class UrlBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFieldHeight = 38;
  static constexpr int kMargin = 8;

  explicit UrlBar(QWidget* parent = nullptr);
  ~UrlBar() override;

  QLineEdit* field() const { return m_field; }
  /// Replaces the field's text.
  void setUrl(const QString& url);
  /// Shows the current location's path when it differs from the field's text.
  void handleRouteChange();

  /// `location` without its query and fragment.
  static QString pathOf(const QString& location);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void bindNavigator();
  void submit();

  QLineEdit* m_field;
  QPointer<LocationNavigator> m_navigator;
  QMetaObject::Connection m_routeChanges;
};

}  // namespace meridale
