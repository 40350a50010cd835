#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

#include "app/l10n/app_locale.h"
#include "app/l10n/locale_preference.h"
#include "app/settings_boxes/settings_box.h"

namespace meridale {

/// Holds the user's language choice over the "settings" box and tells its listeners (changed)
/// when it changes. Created once, after the settings box is open.
class LocaleController : public QObject {
  Q_OBJECT

 public:
  /// Reads the stored choice; a stored value that is no choice's key reads as system.
  explicit LocaleController(SettingsBox settings, QObject* parent = nullptr);

  LocalePreference preference() const { return m_preference; }

  /// Makes choice the current one and stores its key, then emits changed; does nothing for the
  /// current choice. A failed write throws BoxStoreError, with the choice already set and no
  /// signal emitted.
  QCoro::Task<void> setPreference(LocalePreference choice);

  /// Returns to system and deletes the stored key (also when the choice already was system);
  /// emits changed only when the choice was another. Fails like setPreference.
  QCoro::Task<void> resetToSystem();

  /// The locale of the stored choice, read afresh; none for system. For code outside the view
  /// tree (lookupAppLocalizationsFor).
  static std::optional<AppLocale> persistedLocale(const SettingsBox& settings);

 signals:
  void changed();

 private:
  SettingsBox m_settings;
  LocalePreference m_preference;
};

}  // namespace meridale
