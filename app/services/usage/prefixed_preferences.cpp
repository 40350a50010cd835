/*
 * Gives its user a key space of its own in a shared preferences store: the prefix is put before a
 * key on the way in and cut off again when keys are listed.
 */
#include "app/services/usage/prefixed_preferences.h"

#include <stdexcept>

namespace meridale {

PrefixedPreferences::PrefixedPreferences(std::shared_ptr<PreferencesStore> store, QString prefix)
    : m_store(std::move(store)), m_prefix(std::move(prefix)) {}

QStringList PrefixedPreferences::keys() const {
  QStringList out;
  for (const QString& key : m_store->keys()) {
    // With the prefix "usage_events.", the stored key "usage_events.event_app_opened" comes out as
    // "event_app_opened", and "theme_mode" is left out.
    if (key.startsWith(m_prefix)) out << key.mid(m_prefix.size());
  }
  return out;
}

std::optional<QString> PrefixedPreferences::getString(const QString& key) const {
  const std::optional<StoredValue> value = m_store->value(m_prefix + key);
  if (!value) return std::nullopt;
  if (const QString* text = std::get_if<QString>(&*value)) return *text;
  throw std::runtime_error("Preference " + (m_prefix + key).toStdString() + " is not a text");
}

bool PrefixedPreferences::setString(const QString& key, const QString& value) {
  // Only a std::exception from the store becomes false.
  try {
    m_store->setValue(m_prefix + key, value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool PrefixedPreferences::remove(const QString& key) {
  try {
    m_store->remove(m_prefix + key);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace meridale
