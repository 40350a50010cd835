#pragma once

#include <QString>

#include "app/ui/elements/vell_back_button.h"

namespace meridale {

/// The router as the URL bar sees it: the back button's operations plus the current location
/// and its changes. The root view provides one bound to the application's router.
class LocationNavigator : public BackNavigator {
  Q_OBJECT
 public:
  using BackNavigator::BackNavigator;
  /// The location of the page on top, query and fragment included.
  virtual QString currentLocation() const = 0;

 signals:
  /// The page on top changed.
  void locationChanged();
};

}  // namespace meridale
