/*
 * Turns the page and shell names of the route table into widgets. Modules register builders by
 * name, and a lookup that finds none still returns a widget, a placeholder for a page and a plain
 * background for a shell, so navigation works before every screen is registered. A builder
 * registered late does not change widgets already built.
 */
#include "app/routing/page_registry.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/theme/theme_provider.h"
#include "app/utils/title_bar_strip.h"

namespace meridale {

namespace {

// A shell without its own builder: the navigator over the page background.
class PlainShell : public QWidget {
 public:
  explicit PlainShell(QWidget* navigator) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes this shell the parent of navigator, which keeps the ShellBuilder rule that
    // the result owns it.
    layout->addWidget(navigator);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), ThemeProvider::themeOf(this).pageBackground);
  }
};

}  // namespace

void PageRegistry::registerPage(const QString& name, PageBuilder builder) {
  // insert replaces an earlier builder of the same name, so the last registration wins.
  m_pages.insert(name, std::move(builder));
}

void PageRegistry::registerShell(const QString& name, ShellBuilder builder) {
  m_shells.insert(name, std::move(builder));
}

QWidget* PageRegistry::buildPage(const QString& name, const RouterState& state,
                                 const std::any& argument) const {
  const auto it = m_pages.find(name);
  if (it != m_pages.end()) return (*it)(state, argument);
  return new PlaceholderPage(name);
}

QWidget* PageRegistry::buildShell(const QString& name, const RouterState& state,
                                  QWidget* navigator) const {
  // An empty name skips the lookup and ends at the plain shell.
  const auto it = name.isEmpty() ? m_shells.end() : m_shells.find(name);
  if (it != m_shells.end()) return (*it)(state, navigator);
  return new PlainShell(navigator);
}

PlaceholderPage::PlaceholderPage(QString pageName, QWidget* parent)
    : QWidget(parent), m_pageName(std::move(pageName)) {
  setObjectName(m_pageName);
}

void PlaceholderPage::paintEvent(QPaintEvent*) {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  QPainter painter(this);
  painter.fillRect(rect(), theme.pageBackground);
  QFont font(theme.fontFamily);
  font.setPixelSize(16);
  painter.setFont(font);
  painter.setPen(theme.colors.onSurfaceVariant);
  // A class name, not a user-facing text: placeholders exist only until the screens land.
  painter.drawText(rect().adjusted(0, titleBarStripHeight(), 0, 0), Qt::AlignCenter, m_pageName);
}

}  // namespace meridale
