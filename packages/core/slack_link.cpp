/*
 * Moves a Slack association between JSON and memory: reading goes through the constructor, which
 * fixes the type to slack, while writing, hashing and comparing combine the base's fields with
 * three optional ones.
 */
#include "packages/core/slack_link.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

SlackLink::SlackLink(std::string id, std::string name, std::optional<std::string> photoUrl,
                     std::optional<std::string> teamId, std::optional<std::string> teamName,
                     std::optional<std::string> timeZone)
    : Association(std::move(id), AssociationType::slack, std::move(name), std::move(photoUrl)),
      m_teamId(std::move(teamId)),
      m_teamName(std::move(teamName)),
      m_timeZone(std::move(timeZone)) {}

SlackLink SlackLink::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("SlackLink", json);
  // Separate locals fix the reading order; as constructor arguments their evaluation order would
  // be unspecified, and with it which bad key is reported first.
  auto id = r.text("id");
  auto name = r.text("name");
  auto photoUrl = r.optionalText("photoUrl");
  auto teamId = r.optionalText("teamId");
  auto teamName = r.optionalText("teamName");
  auto timeZone = r.optionalText("timeZone");
  return SlackLink(std::move(id), std::move(name), std::move(photoUrl), std::move(teamId),
                   std::move(teamName), std::move(timeZone));
}

nlohmann::ordered_json SlackLink::toJson() const {
  return {
      {"id", id()},
      {"type", toName(type())},
      {"name", name()},
      {"photoUrl", jsonOrNull(photoUrl())},
      {"teamId", jsonOrNull(m_teamId)},
      {"teamName", jsonOrNull(m_teamName)},
      {"timeZone", jsonOrNull(m_timeZone)},
  };
}

std::size_t SlackLink::hash() const {
  // Must cover no field that equals ignores, or equal links could hash differently.
  return hashFields(id(), type(), name(), photoUrl(), m_teamId, m_teamName, m_timeZone);
}

bool SlackLink::equals(const Association& other) const {
  // The cast is unchecked: the caller must already know that other is a SlackLink.
  const auto& o = static_cast<const SlackLink&>(other);
  return baseEquals(o) && m_teamId == o.m_teamId && m_teamName == o.m_teamName &&
         m_timeZone == o.m_timeZone;
}

}  // namespace meridale
