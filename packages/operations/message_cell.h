#pragma once

#include <QString>
#include <optional>

namespace meridale {

/// Made for every fetch and every subscription and handed to it, so that it can leave a
/// message for the success state it leads to.
struct MessageCell {
  std::optional<QString> message;
};

}  // namespace meridale
