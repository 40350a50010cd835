/*
 * Builds, reads, writes, copies and compares entities. JSON input is first brought from a legacy
 * form to the current one if needed, then read key by key into EntityOptions and handed to the
 * constructors, which end in one private constructor that rejects a null location. Copies take
 * that same path but pass on the existing sharing fields as a whole. The shown name and picture
 * are looked up on demand from the entity's own fields or its links, according to the chosen
 * source.
 */
#include "packages/core/entity.h"

#include <stdexcept>

#include "packages/core/associations_ext.h"
#include "packages/core/contact_link.h"
#include "packages/core/discord_link.h"
#include "packages/core/generate_id.h"
#include "packages/core/github_link.h"
#include "packages/core/slack_link.h"
#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kRecord = "Entity";
constexpr const char* kNullLocation = "Entity needs a userLocation";
constexpr const char* kTimeZoneNameNotText = "\"timeZoneName\" must be a text";
constexpr const char* kNotRoles = "expected an object of role texts";
constexpr const char* kNotAssociations = "expected an array of association objects";
constexpr const char* kPhotoSourcesHint =
    "expected one of: icon, custom, contact, slack, discord, github";
constexpr const char* kNameSourcesHint = "expected one of: custom, contact, slack, discord, github";

// Brings a legacy object (a "city" object or a "timeZoneName" in place of "userLocation") into
// the current form. Returns false when there is nothing to change.
bool normalizeLegacy(Json& json) {
  // The presence of the key decides, not its value: even a null "userLocation" stops the legacy
  // keys from being used.
  if (json.contains("userLocation")) return false;
  // A "city" object wins over "timeZoneName" when both are there. A "city" that is not an object
  // is passed over and the zone name is tried next.
  if (auto city = json.find("city"); city != json.end() && city->is_object()) {
    (*city)["type"] = "city";
    json["userLocation"] = *city;
    return true;
  }
  // A null zone name counts as missing, so the object stays unchanged and reading it then fails on
  // "userLocation".
  if (auto zone = json.find("timeZoneName"); zone != json.end() && !zone->is_null()) {
    if (!zone->is_string()) throw std::invalid_argument(kTimeZoneNameNotText);
    json["userLocation"] = {
        {"type", "timezone"}, {"latitude", nullptr}, {"longitude", nullptr}, {"timezone", *zone}};
    return true;
  }
  return false;
}

RoleMap readRoles(const Json& value) {
  // Failure carries only the reason, not the key, so this must run inside a reader's field
  // callback, which knows the key.
  if (!value.is_object()) throw JsonReader::Failure(kNotRoles);
  RoleMap roles;
  for (const auto& [user, role] : value.items()) {
    if (!role.is_string()) throw JsonReader::Failure(kNotRoles);
    roles.emplace(user, roleFromJson(role.get<std::string>()));
  }
  return roles;
}

Json rolesJson(const RoleMap& roles) {
  // Starting from an explicit object makes an empty map come out as {} and not as null.
  Json json = Json::object();
  for (const auto& [user, role] : roles) json[user] = toJson(role);
  return json;
}

Associations readAssociations(const Json* value) {
  Associations list;
  // A null pointer stands for no value and gives an empty list. A value that is present must be
  // right throughout: one element that is not an object fails the whole list.
  if (!value) return list;
  if (!value->is_array()) throw JsonReader::Failure(kNotAssociations);
  for (const auto& element : *value) {
    if (!element.is_object()) throw JsonReader::Failure(kNotAssociations);
    list.push_back(Association::fromJson(element));
  }
  return list;
}

// Expects the current form, with legacy keys already converted. The order of the reads matters,
// since the first bad key is the one reported: with both "id" and "owner" missing, the error names
// "id".
Entity read(const Json& json) {
  const JsonReader r(kRecord, json);
  auto id = r.text("id");
  EntityOptions options;
  options.name = r.optionalText("name");
  auto userLocation =
      r.object("userLocation", [](const Json& j) { return LocationModel::fromJson(j); });
  options.colorKey = r.optionalText("colorKey");
  options.iconKey = r.optionalText("iconKey");
  options.photoUrl = r.optionalText("photoUrl");
  options.associations = r.field("associations", readAssociations);
  options.photoSource = r.field("photoSource", [](const Json* v) {
    if (!v) return PhotoSource::icon;
    // Only a missing value falls back to icon. A value that is not a text and a text that names no
    // source both become nullopt here and fail with the hint.
    const auto source = v->is_string() ? photoSourceFromName(v->get<std::string>()) : std::nullopt;
    if (!source) throw JsonReader::Failure(kPhotoSourcesHint);
    return *source;
  });
  options.nameSource = r.field("nameSource", [](const Json* v) {
    if (!v) return NameSource::custom;
    const auto source = v->is_string() ? nameSourceFromName(v->get<std::string>()) : std::nullopt;
    if (!source) throw JsonReader::Failure(kNameSourcesHint);
    return *source;
  });
  auto owner = r.text("owner");
  options.teams = r.optionalTexts("teams").value_or(TextSet{});
  options.users = r.optionalTexts("users").value_or(TextSet{});
  auto roles = r.field("roles", [](const Json* v) {
    // Unlike "invitations" below, which default to an empty map, "roles" must be present, though
    // an empty object is accepted.
    if (!v) throw JsonReader::Failure(JsonReader::kMissing);
    return readRoles(*v);
  });
  options.isPublic = r.optionalBoolean("public").value_or(false);
  options.invitations =
      r.field("invitations", [](const Json* v) { return v ? readRoles(*v) : RoleMap{}; });
  return Entity(std::move(id), std::move(owner), std::move(roles), std::move(userLocation),
                std::move(options));
}

}  // namespace

Entity::Entity(std::string id, std::string owner, RoleMap roles, LocationModelPtr userLocation,
               EntityOptions options)
    // The sharing fields are copied: the other fields are moved out of `options` later.
    : Entity(PrivacyBase(std::move(owner), std::move(roles), options.users, options.teams,
                         options.isPublic, options.invitations),
             std::move(id), std::move(userLocation), std::move(options)) {}

// The sharing fields inside options are not read here; privacy alone supplies them. Callers that
// already hold a PrivacyBase can therefore leave those options at their defaults.
Entity::Entity(const PrivacyBase& privacy, std::string id, LocationModelPtr userLocation,
               EntityOptions&& options)
    : PrivacyBase(privacy),
      m_id(std::move(id)),
      m_name(std::move(options.name)),
      m_colorKey(std::move(options.colorKey)),
      m_iconKey(std::move(options.iconKey)),
      m_photoUrl(std::move(options.photoUrl)),
      m_associations(std::move(options.associations)),
      m_userLocation(std::move(userLocation)),
      m_photoSource(options.photoSource),
      m_nameSource(options.nameSource) {
  // Tests the member because the parameter has been moved from by now. toJson, hash and the
  // comparisons dereference the location without a check and rely on this one.
  if (!m_userLocation) throw std::invalid_argument(kNullLocation);
}

Entity Entity::createId(std::optional<std::string> colorKey, std::optional<std::string> iconKey,
                        std::string owner, RoleMap roles, TextSet users, TextSet teams,
                        RoleMap invitations, LocationModelPtr userLocation) {
  return Entity(generateId(), std::move(owner), std::move(roles), std::move(userLocation),
                {.colorKey = std::move(colorKey),
                 .iconKey = std::move(iconKey),
                 .users = std::move(users),
                 .teams = std::move(teams),
                 .invitations = std::move(invitations)});
}

Entity Entity::fromJson(const Json& json) {
  // The input is copied only when "userLocation" is missing, so the current form is read without
  // that cost. If the copy holds no legacy key either, the original goes to read, which reports
  // the missing key.
  if (json.is_object() && !json.contains("userLocation")) {
    Json normalized = json;
    if (normalizeLegacy(normalized)) return read(normalized);
  }
  return read(json);
}

Json Entity::toJson() const {
  Json associations = Json::array();
  for (const auto& association : m_associations) associations.push_back(association->toJson());
  return {
      {"owner", owner()},
      {"users", users()},
      {"roles", rolesJson(roles())},
      {"teams", teams()},
      {"public", isPublic()},
      {"invitations", rolesJson(invitations())},
      {"id", m_id},
      {"name", jsonOrNull(m_name)},
      {"colorKey", jsonOrNull(m_colorKey)},
      {"iconKey", jsonOrNull(m_iconKey)},
      {"photoUrl", jsonOrNull(m_photoUrl)},
      {"associations", std::move(associations)},
      {"userLocation", m_userLocation->toJson()},
      {"photoSource", toName(m_photoSource)},
      {"nameSource", toName(m_nameSource)},
  };
}

Entity Entity::copyWith(const EntityChanges& changes) const {
  EntityOptions options;
  // With forceName an unset name clears the current one; without it an unset name keeps it. For a
  // current name "Ann", unset gives "Ann" when not forced and no name when forced.
  options.name = changes.forceName ? changes.name : changes.name ? changes.name : m_name;
  options.colorKey = changes.forceColorKey ? changes.colorKey : m_colorKey;
  options.iconKey = changes.forceIconKey ? changes.iconKey : m_iconKey;
  // There is no force flag here, so an unset photoUrl keeps the picture; copyWithPhotoUrl is the
  // way to clear it.
  options.photoUrl = changes.photoUrl ? changes.photoUrl : m_photoUrl;
  options.associations = changes.associations.value_or(m_associations);
  options.photoSource = changes.photoSource.value_or(m_photoSource);
  options.nameSource = changes.nameSource.value_or(m_nameSource);
  // A null userLocation in the changes means keep the current one, so the constructor's null check
  // cannot fail on account of it.
  return Entity(privacy(), m_id, changes.userLocation ? changes.userLocation : m_userLocation,
                std::move(options));
}

Entity Entity::copyWithPhotoUrl() const {
  // The links and the name source stay, so a picture held by a link can still be chosen later
  // through photoSource.
  return Entity(privacy(), m_id, m_userLocation,
                {.name = m_name,
                 .colorKey = m_colorKey,
                 .iconKey = m_iconKey,
                 .photoUrl = std::nullopt,
                 .associations = m_associations,
                 .photoSource = PhotoSource::icon,
                 .nameSource = m_nameSource});
}

std::optional<std::string> Entity::getNameForSource(NameSource source) const {
  AssociationPtr link;
  switch (source) {
    case NameSource::custom:
      // An empty own name counts as none here, although name() and toJson still give the empty
      // text.
      if (m_name && !m_name->empty()) return m_name;
      return std::nullopt;
    case NameSource::contact:
      link = findWithType(m_associations);
      break;
    case NameSource::slack:
      link = findTyped<SlackLink>(m_associations);
      break;
    case NameSource::discord:
      link = findTyped<DiscordLink>(m_associations);
      break;
    case NameSource::github:
      link = findTyped<GithubLink>(m_associations);
      break;
  }
  // The link cases above only look for an association; a missing one ends here as no name, without
  // falling back to the own name.
  if (!link) return std::nullopt;
  return link->name();
}

std::optional<std::string> Entity::getPhotoUrlForSource(PhotoSource source) const {
  AssociationPtr link;
  switch (source) {
    case PhotoSource::icon:
      return std::nullopt;
    case PhotoSource::custom:
      // Returned as stored, so an empty text is passed on, unlike an empty custom name.
      return m_photoUrl;
    case PhotoSource::contact:
      link = findTyped<ContactLink>(m_associations);
      break;
    case PhotoSource::slack:
      link = findTyped<SlackLink>(m_associations);
      break;
    case PhotoSource::discord:
      link = findTyped<DiscordLink>(m_associations);
      break;
    case PhotoSource::github:
      link = findTyped<GithubLink>(m_associations);
      break;
  }
  if (!link) return std::nullopt;
  // The link may itself have no picture, so the result can be absent even when a link was found.
  return link->photoUrl();
}

std::size_t Entity::hash() const {
  // The location is hashed by its content, not its pointer, because operator== compares the
  // pointed-to models. Fields used here must also take part in operator==, or equal entities could
  // get different hashes.
  return hashFields(m_id, m_name, m_userLocation->hash(), m_colorKey, m_iconKey, m_photoUrl,
                    hashAssociations(m_associations), m_photoSource, m_nameSource,
                    PrivacyBase::hash());
}

bool operator==(const Entity& a, const Entity& b) {
  return a.m_id == b.m_id && a.m_name == b.m_name && *a.m_userLocation == *b.m_userLocation &&
         a.m_colorKey == b.m_colorKey && a.m_iconKey == b.m_iconKey &&
         a.m_photoUrl == b.m_photoUrl && sameAssociations(a.m_associations, b.m_associations) &&
         a.m_photoSource == b.m_photoSource && a.m_nameSource == b.m_nameSource &&
         a.privacyEquals(b);
}

bool Entity::sameJsonAs(const Entity& other) const {
  if (m_id != other.m_id || m_name != other.m_name || m_colorKey != other.m_colorKey ||
      m_iconKey != other.m_iconKey || m_photoUrl != other.m_photoUrl ||
      m_photoSource != other.m_photoSource || m_nameSource != other.m_nameSource)
    return false;
  // Compared one by one instead of through privacyEquals, which serves operator== and so leaves
  // out owner and invitations.
  if (owner() != other.owner() || users() != other.users() || roles() != other.roles() ||
      teams() != other.teams() || isPublic() != other.isPublic() ||
      invitations() != other.invitations())
    return false;
  // Equal sizes are needed before the loop, which uses one index for both lists. Links are
  // compared by position, so the same two links in swapped order count as different when their
  // JSON differs.
  if (m_associations.size() != other.m_associations.size()) return false;
  for (std::size_t i = 0; i < m_associations.size(); ++i) {
    const auto& mine = m_associations[i];
    const auto& theirs = other.m_associations[i];
    // Copies made by copyWith share their unchanged links, so equal pointers settle most of such a
    // comparison and JSON is built only for links held by different pointers.
    if (mine != theirs && mine->toJson() != theirs->toJson()) return false;
  }
  // The same shortcut applies to the location, which copies share unless a new one was given.
  return m_userLocation == other.m_userLocation ||
         m_userLocation->toJson() == other.m_userLocation->toJson();
}

}  // namespace meridale
