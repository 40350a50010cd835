#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "platform/cloud_rules/document_store_error.h"

namespace meridale {

class ZoneDatabase;

/// The refusal of an entity write whose result names a zone `zones` lacks (its
/// "userLocation.timezone"), or none. A zone the stored document `before` already named passes,
/// so other fields of such an entity can still change; a database without names (no tzdata on
/// the host) refuses nothing: clients cope with an unknown zone on their own.
std::optional<DocumentStoreError> unknownEntityZone(
    const nlohmann::ordered_json& entity, const std::optional<nlohmann::ordered_json>& before,
    const ZoneDatabase& zones);

/// The server's zone database, read once from the host's tzdata; empty when it cannot be read.
const ZoneDatabase& serverZoneDatabase();

}  // namespace meridale
