#pragma once

#include <QPointer>
#include <QWidget>

namespace meridale {

class Box;
class LocaleController;
class SettingsNavTile;

/// The language settings page: one row with the current language that opens the selection
/// sheet. It follows the LocaleController above it.
class LanguageSettingsPage : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open box "settings".
  explicit LanguageSettingsPage(Box& settings, QWidget* parent = nullptr);

  SettingsNavTile* languageTile() const { return m_tile; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  Box& m_settings;
  QPointer<LocaleController> m_locale;
  QWidget* m_content = nullptr;
  SettingsNavTile* m_tile = nullptr;
};

}  // namespace meridale
