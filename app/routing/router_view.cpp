#include "app/routing/router_view.h"

#include <QVBoxLayout>

namespace meridale {

RouterView::RouterView(Router& router, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(&router, &Router::locationChanged, this,
          [this, &router](const QString& location) { showPage(router.buildPage(location)); });
  showPage(router.buildPage(router.currentLocation()));
}

void RouterView::showPage(QWidget* page) {
  if (m_page) {
    layout()->removeWidget(m_page);
    m_page->deleteLater();
  }
  m_page = page;
  layout()->addWidget(page);
}

}  // namespace meridale
