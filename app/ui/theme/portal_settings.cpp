/*
 * Reads desktop settings over the D-Bus session bus and subscribes to their changes. A read is one
 * blocking call whose reply goes through unwrap before it is handed out. A change signal goes
 * straight to the receiver's slot with its value still wrapped, so the slot has to call unwrap
 * itself to get the bare value.
 */
#include "app/ui/theme/portal_settings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace meridale::PortalSettings {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
// A start-up read that a missing portal must not hold up for long.
constexpr int kReadTimeoutMs = 300;

}  // namespace

QVariant unwrap(QVariant value) {
  // The portal's Read wraps the value in one variant more than ReadOne does.
  while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  // A nested value can arrive as a QDBusArgument that is not demarshalled yet. Only one that holds
  // a variant is opened here; a struct or array is returned as it is, for the caller to demarshal.
  if (value.canConvert<QDBusArgument>()) {
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentType() == QDBusArgument::VariantType) {
      QDBusVariant inner;
      argument >> inner;
      return unwrap(inner.variant());
    }
  }
  return value;
}

std::optional<QVariant> read(const QString& nameSpace, const QString& key) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, "Read");
  call << nameSpace << key;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kReadTimeoutMs);
  // A timeout or a refused key comes back as an error message, not a reply, so both end as no
  // value.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  return unwrap(reply.arguments().front());
}

bool connectChanges(QObject* receiver, const char* slot) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  return bus.connect(kPortalService, kPortalPath, kSettingsInterface, "SettingChanged", receiver,
                     slot);
}

}  // namespace meridale::PortalSettings
