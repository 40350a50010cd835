#include "packages/core/account.h"

#include <algorithm>

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kNotTags = "expected an object of arrays of texts";

TagSlots readTags(const Json* value) {
  TagSlots tags;
  if (!value) return tags;
  if (!value->is_object()) throw JsonReader::Failure(kNotTags);
  for (const auto& [entityId, names] : value->items()) {
    if (!names.is_array()) throw JsonReader::Failure(kNotTags);
    std::vector<std::string> slot;
    for (const auto& name : names) {
      if (!name.is_string()) throw JsonReader::Failure(kNotTags);
      slot.push_back(name.get<std::string>());
    }
    tags.emplace(entityId, std::move(slot));
  }
  return tags;
}

// An id list; an entry of another type (another client's fault) is left out rather than the
// whole account.
std::vector<std::string> readIds(const Json* value) {
  std::vector<std::string> ids;
  if (!value) return ids;
  if (!value->is_array()) throw JsonReader::Failure(JsonReader::kNotTexts);
  for (const Json& id : *value)
    if (id.is_string()) ids.push_back(id.get<std::string>());
  return ids;
}

}  // namespace

std::size_t Account::unreadableIds(const Json& json) {
  std::size_t count = 0;
  if (!json.is_object()) return count;
  for (const char* key : {"entityIds", "favorites"}) {
    const auto list = json.find(key);
    if (list == json.end() || !list->is_array()) continue;
    for (const Json& id : *list) count += id.is_string() ? 0 : 1;
  }
  return count;
}

Account::Account(std::string id, std::optional<std::string> name, std::optional<std::string> email,
                 bool receivePromotionalMedia, bool isEarlyAccessUser,
                 std::vector<std::string> entityIds, std::vector<std::string> favorites,
                 TagSlots tags, bool debugUser)
    : m_id(std::move(id)),
      m_name(std::move(name)),
      m_email(std::move(email)),
      m_entityIds(std::move(entityIds)),
      m_favorites(std::move(favorites)),
      m_receivePromotionalMedia(receivePromotionalMedia),
      m_isEarlyAccessUser(isEarlyAccessUser),
      m_tags(std::move(tags)),
      m_debugUser(debugUser) {
  auto index = std::make_shared<std::unordered_map<std::string, std::size_t>>();
  index->reserve(m_tags.size());
  std::size_t place = 0;
  for (const auto& [entityId, names] : m_tags) index->emplace(entityId, place++);
  m_tagIndex = std::move(index);
}

Account Account::fromJson(const Json& json) {
  const JsonReader r("Account", json);
  auto id = r.text("id");
  auto name = r.optionalText("name");
  auto email = r.optionalText("email");
  auto entityIds = r.field("entityIds", readIds);
  auto favorites = r.field("favorites", readIds);
  const bool promotional = r.optionalBoolean("receivePromotionalMedia").value_or(true);
  const bool earlyAccess = r.optionalBoolean("isEarlyAccessUser").value_or(true);
  auto tags = r.field("tags", readTags);
  const bool debugUser = r.optionalBoolean("debugUser").value_or(false);
  return Account(std::move(id), std::move(name), std::move(email), promotional, earlyAccess,
                 std::move(entityIds), std::move(favorites), std::move(tags), debugUser);
}

Json Account::toJson() const {
  Json tags = Json::object();
  for (const auto& [entityId, names] : m_tags) tags[entityId] = names;
  return {
      {"id", m_id},
      {"name", jsonOrNull(m_name)},
      {"email", jsonOrNull(m_email)},
      {"entityIds", m_entityIds},
      {"favorites", m_favorites},
      {"receivePromotionalMedia", m_receivePromotionalMedia},
      {"isEarlyAccessUser", m_isEarlyAccessUser},
      {"tags", std::move(tags)},
      {"debugUser", m_debugUser},
  };
}

Account Account::copyWith(const AccountChanges& changes) const {
  return Account(changes.id.value_or(m_id), changes.name ? changes.name : m_name,
                 changes.email ? changes.email : m_email, m_receivePromotionalMedia,
                 m_isEarlyAccessUser, changes.entityIds.value_or(m_entityIds), m_favorites,
                 changes.tags.value_or(m_tags), m_debugUser);
}

std::vector<std::string> Account::orphanedTagSlots() const {
  std::vector<std::string> orphans;
  for (const auto& [entityId, names] : m_tags) {
    if (std::find(m_entityIds.begin(), m_entityIds.end(), entityId) == m_entityIds.end()) {
      orphans.push_back(entityId);
    }
  }
  return orphans;
}

bool Account::entityHasTags(const std::string& entityId) const {
  const std::vector<std::string>* slot = tagsOf(entityId);
  return slot && !slot->empty();
}

const std::vector<std::string>* Account::tagsOf(const std::string& entityId) const {
  if (!m_tagIndex) return nullptr;  // moved from
  const auto found = m_tagIndex->find(entityId);
  return found == m_tagIndex->end() ? nullptr
                                    : &(m_tags.begin() + std::ptrdiff_t(found->second))->second;
}

std::size_t Account::hash() const {
  return hashFields(m_id, m_entityIds, m_favorites, m_receivePromotionalMedia, m_name, m_email,
                    m_isEarlyAccessUser, mapHash(m_tags), m_debugUser);
}

bool operator==(const Account& a, const Account& b) {
  return a.m_id == b.m_id && a.m_entityIds == b.m_entityIds && a.m_favorites == b.m_favorites &&
         a.m_receivePromotionalMedia == b.m_receivePromotionalMedia && a.m_name == b.m_name &&
         a.m_email == b.m_email && a.m_isEarlyAccessUser == b.m_isEarlyAccessUser &&
         sameMap(a.m_tags, b.m_tags) && a.m_debugUser == b.m_debugUser;
}

}  // namespace meridale
