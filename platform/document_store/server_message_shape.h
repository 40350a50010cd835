#pragma once

#include <nlohmann/json.hpp>

namespace meridale {

/// Whether a message from the device socket has the fields its type needs, each of the right
/// type, so that its handlers can read it without a check of their own. A message of a type
/// this version does not know fits (it is left unread).
bool fitsServerMessage(const nlohmann::ordered_json& message);

}  // namespace meridale
