/*
 * Reads the saved window and tray positions as pairs and clears the box down to the keys that
 * belong to the device.
 */
#include "app/settings_boxes/settings_box.h"

namespace meridale {

namespace {

std::optional<QPointF> bothOrNone(std::optional<double> x, std::optional<double> y) {
  // Presence is tested, not the value, so a stored coordinate of 0 counts.
  if (!x || !y) return std::nullopt;
  return QPointF(*x, *y);
}

}  // namespace

std::optional<QPointF> SettingsBox::windowPosition() const {
  return bothOrNone(get(kWindowX), get(kWindowY));
}

std::optional<QPointF> SettingsBox::trayPosition() const {
  return bothOrNone(get(kTrayPositionX), get(kTrayPositionY));
}

QCoro::Task<void> SettingsBox::clearExceptWindowGeometry() {
  const QList<BoxKey> kept{QString(kWindowX.key), QString(kWindowY.key), QString(kWindowWidth.key),
                           QString(kWindowHeight.key), QString(kSystemTrayAsked.key)};
  QList<BoxKey> doomed;
  // Goes over the stored keys, so entries that no setting declares are deleted too.
  for (const BoxKey& key : box().keys())
    if (!kept.contains(key)) doomed.append(key);
  return box().deleteAll(doomed);
}

}  // namespace meridale
