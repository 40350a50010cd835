#pragma once

#include <QString>
#include <QVariant>
#include <optional>

class QObject;

namespace meridale {

/// The desktop settings portal (org.freedesktop.portal.Settings) as the theme readers use it.
namespace PortalSettings {

/// The value of `key` in `nameSpace`, stripped of the portal's variant wrapping; none without a
/// session bus or portal, or when the portal does not offer the key. Waits at most 300 ms.
std::optional<QVariant> read(const QString& nameSpace, const QString& key);

/// Connects the portal's "SettingChanged" signal to `slot` of `receiver`, a slot taking
/// (QString, QString, QDBusVariant); false without a session bus.
bool connectChanges(QObject* receiver, const char* slot);

/// A value as the portal hands it out, with every variant wrapping taken off.
QVariant unwrap(QVariant value);

}  // namespace PortalSettings

}  // namespace meridale
