/*
 * Keeps a dark, light or unknown preference in step with the desktop: it subscribes to portal
 * changes, reads the current value once, and sends both through applyColorScheme, which signals
 * only when the stored preference changes.
 */
#include "app/ui/theme/desktop_color_scheme.h"

#include <QDBusVariant>

#include "app/ui/theme/portal_settings.h"

namespace meridale {

namespace {

constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

}  // namespace

DesktopColorScheme::DesktopColorScheme(bool connectToPortal, QObject* parent) : QObject(parent) {
  if (!connectToPortal) return;
  // Subscribes before reading, so that a change made in between is not lost.
  if (!PortalSettings::connectChanges(this, SLOT(onSettingChanged(QString, QString, QDBusVariant))))
    return;
  const std::optional<QVariant> value = PortalSettings::read(kAppearance, kColorScheme);
  if (!value) return;
  bool ok = false;
  const uint scheme = value->toUInt(&ok);
  if (ok) applyColorScheme(scheme);
}

void DesktopColorScheme::applyColorScheme(uint value) {
  std::optional<bool> next;
  // Other values, such as 0, leave `next` empty, so a preference the desktop withdraws clears the
  // stored one.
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
  const uint scheme = PortalSettings::unwrap(value.variant()).toUInt(&ok);
  if (ok) applyColorScheme(scheme);
}

}  // namespace meridale
