#pragma once

#include <QPointer>
#include <QWidget>

#include "app/routing/router.h"

namespace meridale {

/// Shows the page of the router's current location, replacing it when the location changes.
class RouterView : public QWidget {
  Q_OBJECT
 public:
  explicit RouterView(Router& router, QWidget* parent = nullptr);

  /// The page shown now.
  QWidget* page() const { return m_page; }

 private:
  void showPage(QWidget* page);

  QPointer<QWidget> m_page;
};

}  // namespace meridale
