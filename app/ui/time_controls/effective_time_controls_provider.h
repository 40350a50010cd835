#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "packages/tamsel_ui/observable.h"
#include "packages/zones/zone.h"

namespace meridale {

class TimeControlsStore;

/// Reads the signed-in user's zone, null while nobody is signed in. Read inside a reaction, so
/// it must read an observable (the account store's user).
using UserZoneSource = std::function<ZonePtr()>;

/// Gives the widgets below it one time controls store for the signed-in user and keeps the
/// store's own zone on the user's zone. Without a user it starts from the device zone.
class EffectiveTimeControlsProvider : public QWidget {
  Q_OBJECT
 public:
  EffectiveTimeControlsProvider(QWidget* child, UserZoneSource userZone, QWidget* parent = nullptr);
  ~EffectiveTimeControlsProvider() override;

  TimeControlsStore& store() const { return *m_store; }

 private:
  TimeControlsStore* m_store;
  std::unique_ptr<Reaction<ZonePtr>> m_userReaction;
};

/// The device zone by its canonical name; the system's fixed zone when that name is unusable.
ZonePtr deviceZone();

}  // namespace meridale
