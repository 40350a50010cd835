/*
 * Adds a server id to the common association fields and carries it through JSON, hashing and
 * equality. The base class holds the other fields and the fixed discord type.
 */
#include "packages/core/discord_link.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

DiscordLink::DiscordLink(std::string id, std::string name, std::optional<std::string> photoUrl,
                         std::string serverId)
    : Association(std::move(id), AssociationType::discord, std::move(name), std::move(photoUrl)),
      m_serverId(std::move(serverId)) {}

DiscordLink DiscordLink::fromJson(const nlohmann::ordered_json& json) {
  // The "type" key is not looked at, so the choice of this class must be made before the call.
  const JsonReader r("DiscordLink", json);
  auto name = r.text("name");
  auto photoUrl = r.optionalText("photoUrl");
  auto id = r.text("id");
  auto serverId = r.text("serverId");
  return DiscordLink(std::move(id), std::move(name), std::move(photoUrl), std::move(serverId));
}

nlohmann::ordered_json DiscordLink::toJson() const {
  return {
      {"id", id()},
      {"type", toName(type())},
      {"name", name()},
      {"photoUrl", jsonOrNull(photoUrl())},
      {"serverId", m_serverId},
  };
}

std::size_t DiscordLink::hash() const {
  return hashFields(id(), type(), name(), photoUrl(), m_serverId);
}

bool DiscordLink::equals(const Association& other) const {
  // The cast is unchecked: callers must pass a DiscordLink. baseEquals then compares the shared
  // part.
  const auto& o = static_cast<const DiscordLink&>(other);
  return baseEquals(o) && m_serverId == o.m_serverId;
}

}  // namespace meridale
