/*
 * Implements the GitHub kind of Association, which adds a username to the id, name and photo URL
 * held by the base. The constructor fixes the type, so fromJson does not read "type" although
 * toJson writes it.
 */
#include "packages/core/github_link.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

GithubLink::GithubLink(std::string id, std::string name, std::optional<std::string> photoUrl,
                       std::string username)
    : Association(std::move(id), AssociationType::github, std::move(name), std::move(photoUrl)),
      m_username(std::move(username)) {}

GithubLink GithubLink::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("GithubLink", json);
  auto id = r.text("id");
  auto name = r.text("name");
  auto photoUrl = r.optionalText("photoUrl");
  auto username = r.text("username");
  return GithubLink(std::move(id), std::move(name), std::move(photoUrl), std::move(username));
}

nlohmann::ordered_json GithubLink::toJson() const {
  return {
      {"id", id()},
      {"type", toName(type())},
      {"name", name()},
      {"photoUrl", jsonOrNull(photoUrl())},
      {"username", m_username},
  };
}

std::size_t GithubLink::hash() const {
  // Fields hashed here must also take part in equals, or equal links could hash differently.
  return hashFields(id(), type(), name(), photoUrl(), m_username);
}

bool GithubLink::equals(const Association& other) const {
  // Precondition: `other` is a GithubLink, since the cast does not check it.
  const auto& o = static_cast<const GithubLink&>(other);
  return baseEquals(o) && m_username == o.m_username;
}

}  // namespace meridale
