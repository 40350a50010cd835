#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <any>
#include <functional>

#include "app/routing/router_state.h"

namespace meridale {

/// Builds a page from its navigation and argument; the caller owns it.
using PageBuilder = std::function<QWidget*(const RouterState& state, const std::any& argument)>;
/// Wraps a shell's nested navigator; the result owns the navigator.
using ShellBuilder = std::function<QWidget*(const RouterState& state, QWidget* navigator)>;

/// The pages the routes show, registered by name by the modules that own them. A page not yet
/// registered shows a placeholder naming it.
class PageRegistry {
 public:
  void registerPage(const QString& name, PageBuilder builder);
  void registerShell(const QString& name, ShellBuilder builder);
  bool hasPage(const QString& name) const { return m_pages.contains(name); }

  /// The registered page, else a PlaceholderPage naming it.
  QWidget* buildPage(const QString& name, const RouterState& state, const std::any& argument) const;
  /// The registered shell around navigator, else the navigator on the page background.
  QWidget* buildShell(const QString& name, const RouterState& state, QWidget* navigator) const;

 private:
  QHash<QString, PageBuilder> m_pages;
  QHash<QString, ShellBuilder> m_shells;
};

/// Stands where a page will be: the page background with the page's name in its centre,
/// below the title-bar strip.
class PlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  explicit PlaceholderPage(QString pageName, QWidget* parent = nullptr);

  QString pageName() const { return m_pageName; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_pageName;
};

}  // namespace meridale
