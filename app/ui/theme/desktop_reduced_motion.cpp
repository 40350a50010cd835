/*
 * Merges two sources into the reduced-motion flag of an animation clock: portal settings, read at
 * construction and then followed by signal, and an environment variable read once at construction.
 * Accepted values end in apply(), which works out the answer and writes it to the clock only when
 * it differs.
 */
#include "app/ui/theme/desktop_reduced_motion.h"

#include <QDBusVariant>

#include "app/ui/theme/portal_settings.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

namespace {

constexpr const char* kGnomeInterface = "org.gnome.desktop.interface";
constexpr const char* kGnomeAnimations = "enable-animations";
constexpr const char* kKdeGlobals = "org.kde.kdeglobals.KDE";
constexpr const char* kKdeDurationFactor = "AnimationDurationFactor";

// Reduced motion as a portal key states it; none for a key or value it does not know.
std::optional<bool> reducedFromPortal(const QString& nameSpace, const QString& key,
                                      const QVariant& value) {
  // The sense is opposite: animations on means motion is not reduced. A value of another type is
  // rejected, since toBool would turn it into an answer anyway.
  if (nameSpace == kGnomeInterface && key == kGnomeAnimations && value.typeId() == QMetaType::Bool)
    return !value.toBool();
  if (nameSpace == kKdeGlobals && key == kKdeDurationFactor) {
    bool ok = false;
    const double factor = value.toDouble(&ok);
    // A factor of 0 or less counts as reduced; 0.5 is still motion and gives false.
    if (ok) return factor <= 0.0;
  }
  return std::nullopt;
}

}  // namespace

DesktopReducedMotion::DesktopReducedMotion(AnimationClock* clock, bool connectToPortal,
                                           QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_environment(fromEnvironment(qEnvironmentVariable(kEnvironmentVariable))) {
  if (connectToPortal && PortalSettings::connectChanges(
                             this, SLOT(onSettingChanged(QString, QString, QDBusVariant)))) {
    for (const auto& [nameSpace, key] : {std::pair{kGnomeInterface, kGnomeAnimations},
                                         std::pair{kKdeGlobals, kKdeDurationFactor}}) {
      // The first key with a usable answer wins, and GNOME's is asked before KDE's. A missing or
      // unusable value leaves m_portal empty, so the next key is tried.
      if (m_portal) break;
      if (const std::optional<QVariant> value = PortalSettings::read(nameSpace, key))
        m_portal = reducedFromPortal(nameSpace, key, *value);
    }
  }
  apply();
}

bool DesktopReducedMotion::reducedMotion() const {
  // A portal answer of false outweighs an environment that says true; with neither, the result is
  // false.
  return m_portal.value_or(m_environment.value_or(false));
}

void DesktopReducedMotion::applyPortalSetting(const QString& nameSpace, const QString& key,
                                              const QVariant& value) {
  const std::optional<bool> reduced = reducedFromPortal(nameSpace, key, value);
  if (!reduced) return;
  m_portal = reduced;
  apply();
}

std::optional<bool> DesktopReducedMotion::fromEnvironment(const QString& value) {
  const QString word = value.trimmed().toLower();
  if (word == "1" || word == "true" || word == "yes" || word == "on") return true;
  if (word == "0" || word == "false" || word == "no" || word == "off") return false;
  return std::nullopt;
}

void DesktopReducedMotion::onSettingChanged(const QString& nameSpace, const QString& key,
                                            const QDBusVariant& value) {
  applyPortalSetting(nameSpace, key, PortalSettings::unwrap(value.variant()));
}

void DesktopReducedMotion::apply() {
  const bool reduced = reducedMotion();
  // m_clock is a QPointer and turns null if the clock is destroyed first. The comparison is with
  // the clock's own flag, so a repeated setting sends no signal.
  if (!m_clock || m_clock->reducedMotion() == reduced) return;
  m_clock->setReducedMotion(reduced);
  emit changed();
}

}  // namespace meridale
