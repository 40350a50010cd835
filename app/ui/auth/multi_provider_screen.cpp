/*
 * Keeps one content widget inside a margin-free layout; setProviders only stores the list, so it
 * reaches the views at the next rebuild().
 */
#include "app/ui/auth/multi_provider_screen.h"

#include <QVBoxLayout>

namespace meridale {

MultiProviderScreen::MultiProviderScreen(QWidget* parent) : QWidget(parent) {
  (new QVBoxLayout(this))->setContentsMargins(0, 0, 0, 0);
}

std::vector<AuthProvider> MultiProviderScreen::providers() const {
  return m_providers.value_or(AuthProviderRegistry::providers());
}

void MultiProviderScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A null from buildContent is tried again on the next show.
  if (!m_content) rebuild();
}

void MultiProviderScreen::rebuild() {
  delete m_content;
  m_content = buildContent();
  if (m_content) layout()->addWidget(m_content);
}

}  // namespace meridale
