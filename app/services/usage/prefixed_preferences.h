#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "packages/vell_storage_shared_preferences/preferences_store.h"

namespace meridale {

/// The keys of the preferences store that start with one prefix, seen without it. Writes
/// report success instead of throwing.
class PrefixedPreferences {
 public:
  PrefixedPreferences(std::shared_ptr<PreferencesStore> store, QString prefix);

  const QString& prefix() const { return m_prefix; }
  /// The keys under the prefix, without it, in store order.
  QStringList keys() const;
  /// The text under `key`; none when absent. Throws std::runtime_error when it holds
  /// another type.
  std::optional<QString> getString(const QString& key) const;
  /// False when the store could not be written.
  bool setString(const QString& key, const QString& value);
  bool remove(const QString& key);

 private:
  std::shared_ptr<PreferencesStore> m_store;
  QString m_prefix;
};

}  // namespace meridale
