#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "app/ui/auth/auth_provider.h"

namespace meridale {

/// The base of the screens over the sign-in methods configured at start-up: subclasses build
/// their views in buildContent, first when the screen is shown (so the views read the theme and
/// texts of the page they are on) and again on rebuild().
class MultiProviderScreen : public QWidget {
  Q_OBJECT
 public:
  explicit MultiProviderScreen(QWidget* parent = nullptr);

  /// The explicit list when one is set, else the one configured at start-up.
  std::vector<AuthProvider> providers() const;
  void setProviders(std::optional<std::vector<AuthProvider>> providers) {
    m_providers = std::move(providers);
  }
  /// Replaces the content with a fresh buildContent.
  void rebuild();
  /// The views; null until the screen is first shown or rebuilt.
  QWidget* content() const { return m_content; }

 protected:
  void showEvent(QShowEvent* event) override;
  /// The screen's views; called with the screen as the context.
  virtual QWidget* buildContent() = 0;

 private:
  std::optional<std::vector<AuthProvider>> m_providers;
  QWidget* m_content = nullptr;
};

}  // namespace meridale
