/*
 * Couples the language choice in memory to its stored key: the constructor reads the box once,
 * both coroutines update the member before they await the write, and changed can follow only after
 * the write succeeds.
 */
#include "app/l10n/locale_controller.h"

namespace meridale {

LocaleController::LocaleController(SettingsBox settings, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_preference(LocalePreference::fromStorage(m_settings.get(SettingsBox::kLocalePreference))) {}

QCoro::Task<void> LocaleController::setPreference(LocalePreference choice) {
  if (choice == m_preference) co_return;
  m_preference = choice;
  co_await m_settings.set(SettingsBox::kLocalePreference, choice.storageKey());
  emit changed();
}

QCoro::Task<void> LocaleController::resetToSystem() {
  // Compared before the assignment below, which would otherwise make this always false.
  const bool differed = m_preference != LocalePreference::system;
  m_preference = LocalePreference::system;
  co_await m_settings.remove(SettingsBox::kLocalePreference);
  if (differed) emit changed();
}

std::optional<AppLocale> LocaleController::persistedLocale(const SettingsBox& settings) {
  return LocalePreference::fromStorage(settings.get(SettingsBox::kLocalePreference)).locale();
}

}  // namespace meridale
