#pragma once

#include <QRandomGenerator>
#include <string>

namespace meridale {

/// The flavour keys a new entity starts with.
struct NewEntityKeys {
  std::string iconKey;
  std::string colorKey;
};

/// One of the six face icons, then any colour but the table's last (grey), drawn from
/// `random` in that order.
NewEntityKeys drawNewEntityKeys(QRandomGenerator& random);

}  // namespace meridale
