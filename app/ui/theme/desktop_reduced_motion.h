#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QDBusVariant;

namespace meridale {

class AnimationClock;

/// Whether the user asked the desktop for less motion, carried by an animation clock's
/// reduced-motion flag. The settings portal decides where it states the animation setting
/// (GNOME's "enable-animations", KDE's "AnimationDurationFactor"), followed through its change
/// signal; else the environment variable MERIDALE_REDUCED_MOTION ("1" or "0"); else motion
/// stays on.
class DesktopReducedMotion : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kEnvironmentVariable = "MERIDALE_REDUCED_MOTION";

  /// Sets `clock`'s flag now and on every change. With `connectToPortal` false only the
  /// environment and `applyPortalSetting` count.
  explicit DesktopReducedMotion(AnimationClock* clock, bool connectToPortal = true,
                                QObject* parent = nullptr);

  bool reducedMotion() const;
  /// Takes a portal value; keys this reader does not know change nothing.
  void applyPortalSetting(const QString& nameSpace, const QString& key, const QVariant& value);

  /// The environment's answer: "1", "true", "yes" or "on" ask for reduced motion, "0",
  /// "false", "no" or "off" for full motion, anything else (or unset) says nothing.
  static std::optional<bool> fromEnvironment(const QString& value);

 signals:
  void changed();

 private slots:
  void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  void apply();

  QPointer<AnimationClock> m_clock;
  std::optional<bool> m_portal;
  std::optional<bool> m_environment;
};

}  // namespace meridale
