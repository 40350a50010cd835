#pragma once

#include <QObject>
#include <optional>

class QDBusVariant;

namespace meridale {

/// The desktop's light or dark preference, read from "color-scheme" of the settings portal
/// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance") and followed
/// through its change signal. Unknown without a portal or when the desktop states none.
class DesktopColorScheme : public QObject {
  Q_OBJECT
 public:
  /// With `connectToPortal` false it only takes values given to `applyColorScheme`.
  explicit DesktopColorScheme(bool connectToPortal = true, QObject* parent = nullptr);

  /// True for dark, false for light, none when the desktop states no preference.
  std::optional<bool> prefersDark() const { return m_prefersDark; }
  /// Takes a portal value: 1 prefers dark, 2 prefers light, anything else none.
  void applyColorScheme(uint value);

 signals:
  void changed();

 private slots:
  void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  std::optional<bool> m_prefersDark;
};

}  // namespace meridale
