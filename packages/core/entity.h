#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "packages/core/association.h"
#include "packages/core/entity_sources.h"
#include "packages/core/location_model.h"
#include "packages/core/privacy_base.h"
#include "packages/tamsel/serializable_mixin.h"

namespace meridale {

/// The optional fields of `Entity(...)`; each defaults as for a new entity.
struct EntityOptions {
  std::optional<std::string> name{};
  std::optional<std::string> colorKey{};
  std::optional<std::string> iconKey{};
  std::optional<std::string> photoUrl{};
  Associations associations{};
  PhotoSource photoSource = PhotoSource::icon;
  NameSource nameSource = NameSource::custom;
  TextSet users{};
  TextSet teams{};
  bool isPublic = false;
  RoleMap invitations{};
};

/// The arguments of `Entity::copyWith`; an unset field keeps the current value, except where a
/// force flag makes the given value (unset included) win.
struct EntityChanges {
  std::optional<std::string> name{};
  bool forceName = false;
  /// Only applied with forceColorKey.
  std::optional<std::string> colorKey{};
  bool forceColorKey = false;
  /// Only applied with forceIconKey.
  std::optional<std::string> iconKey{};
  bool forceIconKey = false;
  std::optional<std::string> photoUrl{};
  std::optional<Associations> associations{};
  LocationModelPtr userLocation{};
  std::optional<PhotoSource> photoSource{};
  std::optional<NameSource> nameSource{};
};

/// A person or place the user follows: name, picture or icon, outside links and a location.
/// Immutable. Equality and hashing ignore `owner` and `invitations`.
class Entity final : public PrivacyBase, public SerializableMixin {
 public:
  /// Throws std::invalid_argument when `userLocation` is null.
  Entity(std::string id, std::string owner, RoleMap roles, LocationModelPtr userLocation,
         EntityOptions options = {});

  /// A brand-new entity with a fresh `generateId()`, no name, picture or links, icon and custom
  /// sources, not public.
  static Entity createId(std::optional<std::string> colorKey, std::optional<std::string> iconKey,
                         std::string owner, RoleMap roles, TextSet users, TextSet teams,
                         RoleMap invitations, LocationModelPtr userLocation);

  /// Reads the current or the legacy JSON form ("city" or "timeZoneName" in place of
  /// "userLocation"); the object passed in is never changed. Throws JsonReadError naming
  /// "Entity" and the first failing key (or a nested record's error unchanged), and
  /// std::invalid_argument for a legacy "timeZoneName" that is not a text.
  static Entity fromJson(const nlohmann::ordered_json& json);

  /// The 15 keys, every one always written.
  nlohmann::ordered_json toJson() const override;

  const std::string& id() const { return m_id; }
  const std::optional<std::string>& name() const { return m_name; }
  const std::optional<std::string>& colorKey() const { return m_colorKey; }
  const std::optional<std::string>& iconKey() const { return m_iconKey; }
  const std::optional<std::string>& photoUrl() const { return m_photoUrl; }
  const Associations& associations() const { return m_associations; }
  const LocationModelPtr& userLocation() const { return m_userLocation; }
  PhotoSource photoSource() const { return m_photoSource; }
  NameSource nameSource() const { return m_nameSource; }

  /// A copy with the given changes; id and the sharing fields are always kept.
  Entity copyWith(const EntityChanges& changes = {}) const;
  /// A copy without picture: no photoUrl and photoSource icon.
  Entity copyWithPhotoUrl() const;

  /// The resolved zone of `userLocation`; throws as the location model does.
  ZonePtr location() const { return m_userLocation->location(); }
  /// Whether `location()` gives a zone; see LocationModel::knowsZone.
  bool knowsZone() const { return m_userLocation->knowsZone(); }

  /// The name shown for the entity: `getNameForSource(nameSource())`.
  std::optional<std::string> displayName() const { return getNameForSource(m_nameSource); }
  /// The own non-empty name, or the name of the first link of the source's kind; else none.
  std::optional<std::string> getNameForSource(NameSource source) const;

  /// The picture shown for the entity: `getPhotoUrlForSource(photoSource())`.
  std::optional<std::string> displayPhotoUrl() const { return getPhotoUrlForSource(m_photoSource); }
  /// None for icon, the own photoUrl for custom, else the first link's of that kind.
  std::optional<std::string> getPhotoUrlForSource(PhotoSource source) const;

  std::size_t hash() const;
  friend bool operator==(const Entity& a, const Entity& b);
  /// Whether `other` has every field toJson writes equal to this one's, so that both give the
  /// same JSON; decided without building it, apart from the small location and links that
  /// differ by pointer. Unlike ==, owner, invitations and the order of sets count.
  bool sameJsonAs(const Entity& other) const;

 private:
  // Takes the sharing fields from `privacy` as they are.
  Entity(const PrivacyBase& privacy, std::string id, LocationModelPtr userLocation,
         EntityOptions&& options);

  std::string m_id;
  std::optional<std::string> m_name;
  std::optional<std::string> m_colorKey;
  std::optional<std::string> m_iconKey;
  std::optional<std::string> m_photoUrl;
  Associations m_associations;
  LocationModelPtr m_userLocation;
  PhotoSource m_photoSource;
  NameSource m_nameSource;
};

}  // namespace meridale
