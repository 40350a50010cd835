#include "app/ui/theme/desktop_color_scheme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace meridale {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
// A start-up read that a missing portal must not hold up for long.
constexpr int kReadTimeoutMs = 300;

// The portal's Read wraps the value in one variant more than ReadOne does.
QVariant unwrap(QVariant value) {
  while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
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

}  // namespace

DesktopColorScheme::DesktopColorScheme(bool connectToPortal, QObject* parent) : QObject(parent) {
  if (!connectToPortal) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  bus.connect(kPortalService, kPortalPath, kSettingsInterface, "SettingChanged", this,
              SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  QDBusMessage read =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, "Read");
  read << QString(kAppearance) << QString(kColorScheme);
  const QDBusMessage reply = bus.call(read, QDBus::Block, kReadTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  const QVariant value = unwrap(reply.arguments().front());
  bool ok = false;
  const uint scheme = value.toUInt(&ok);
  if (ok) applyColorScheme(scheme);
}

void DesktopColorScheme::applyColorScheme(uint value) {
  std::optional<bool> next;
  if (value == 1) next = true;
  if (value == 2) next = false;
  if (next == m_prefersDark) return;
  m_prefersDark = next;
  emit changed();
}

void DesktopColorScheme::onSettingChanged(const QString& nameSpace, const QString& key,
                                          const QDBusVariant& value) {
  if (nameSpace != kAppearance || key != kColorScheme) return;
  bool ok = false;
  const uint scheme = unwrap(value.variant()).toUInt(&ok);
  if (ok) applyColorScheme(scheme);
}

}  // namespace meridale
