#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "packages/core/insertion_ordered.h"
#include "packages/tamsel/serializable_mixin.h"

namespace meridale {

/// Tag names by entity identifier, one slot per entity, in insertion order.
using TagSlots = TextMap<std::vector<std::string>>;

/// The arguments of `Account::copyWith`; an unset field keeps the current value.
struct AccountChanges {
  std::optional<std::string> id{};
  std::optional<std::string> name{};
  std::optional<std::string> email{};
  std::optional<std::vector<std::string>> entityIds{};
  std::optional<TagSlots> tags{};
};

/// The user's account: identity, card order, favourites, tags and three flags. Immutable.
class Account final : public SerializableMixin {
 public:
  Account(std::string id, std::optional<std::string> name, std::optional<std::string> email,
          bool receivePromotionalMedia, bool isEarlyAccessUser,
          std::vector<std::string> entityIds = {}, std::vector<std::string> favorites = {},
          TagSlots tags = {}, bool debugUser = false);

  /// Reads the JSON form; throws JsonReadError naming "Account" and the first failing key. An
  /// entry of "entityIds" or "favorites" that is not a text is left out.
  static Account fromJson(const nlohmann::ordered_json& json);

  /// How many entries of the JSON form's "entityIds" and "favorites" `fromJson` leaves out.
  static std::size_t unreadableIds(const nlohmann::ordered_json& json);

  /// The 9 keys, every one always written.
  nlohmann::ordered_json toJson() const override;

  const std::string& id() const { return m_id; }
  const std::optional<std::string>& name() const { return m_name; }
  const std::optional<std::string>& email() const { return m_email; }
  /// Entity identifiers in the user's card order.
  const std::vector<std::string>& entityIds() const { return m_entityIds; }
  const std::vector<std::string>& favorites() const { return m_favorites; }
  bool receivePromotionalMedia() const { return m_receivePromotionalMedia; }
  bool isEarlyAccessUser() const { return m_isEarlyAccessUser; }
  const TagSlots& tags() const { return m_tags; }
  bool debugUser() const { return m_debugUser; }

  /// A copy with id, name, email, entityIds and tags replaced where given; the other fields are
  /// always kept, so name and email cannot be cleared here.
  Account copyWith(const AccountChanges& changes = {}) const;

  /// The keys of `tags`, in map order, that are not in `entityIds`.
  std::vector<std::string> orphanedTagSlots() const;

  /// True when the entity has a tag slot holding at least one tag.
  bool entityHasTags(const std::string& entityId) const;
  /// The entity's tag slot, or null; found in constant time (`tags().find` scans the slots).
  const std::vector<std::string>* tagsOf(const std::string& entityId) const;

  std::size_t hash() const;
  friend bool operator==(const Account& a, const Account& b);

 private:
  std::string m_id;
  std::optional<std::string> m_name;
  std::optional<std::string> m_email;
  std::vector<std::string> m_entityIds;
  std::vector<std::string> m_favorites;
  bool m_receivePromotionalMedia;
  bool m_isEarlyAccessUser;
  TagSlots m_tags;
  bool m_debugUser;
  // The slots' places by entity id, shared by copies, which hold the same slots in order.
  std::shared_ptr<const std::unordered_map<std::string, std::size_t>> m_tagIndex;
};

}  // namespace meridale
