#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "packages/tamsel/serializable_mixin.h"

namespace meridale {

/// The kind of outside identity an association links to; JSON text is the value's name.
enum class AssociationType { contactInfo, slack, discord, github };

/// The platform whose address book a contact came from; JSON texts "android" and "iOS".
enum class ContactPlatformOrigin { android, iOS };

/// The value's JSON text ("contactInfo" ...).
const char* toName(AssociationType type);
/// "AssociationType.<name>".
std::string toString(AssociationType type);
/// The value's JSON text ("android" or "iOS").
const char* toName(ContactPlatformOrigin origin);
/// "ContactPlatformOrigin.<name>".
std::string toString(ContactPlatformOrigin origin);

class Association;
using AssociationPtr = std::shared_ptr<const Association>;
using Associations = std::vector<AssociationPtr>;

/// A link from an entity to an outside identity: a contact, or a Slack, Discord or GitHub
/// account. Immutable; one of the four kinds ContactLink, SlackLink, DiscordLink, GithubLink.
class Association : public SerializableMixin {
 public:
  /// The association of the kind that the object's "type" names. Throws std::invalid_argument
  /// when "type" is missing, not a text or no AssociationType name (case-sensitive), and the
  /// kind's JsonReadError when the object does not read.
  static AssociationPtr fromJson(const nlohmann::ordered_json& json);

  const std::string& id() const { return m_id; }
  AssociationType type() const { return m_type; }
  const std::string& name() const { return m_name; }
  const std::optional<std::string>& photoUrl() const { return m_photoUrl; }

  /// The hash over the kind's equality fields.
  virtual std::size_t hash() const = 0;

  /// Equal when of the same kind with equal fields.
  friend bool operator==(const Association& a, const Association& b);

 protected:
  Association(std::string id, AssociationType type, std::string name,
              std::optional<std::string> photoUrl);

  /// Compares the kind's own fields; `other` is of the same kind.
  virtual bool equals(const Association& other) const = 0;
  /// Equality of the four base fields.
  bool baseEquals(const Association& other) const;

 private:
  std::string m_id;
  AssociationType m_type;
  std::string m_name;
  std::optional<std::string> m_photoUrl;
};

/// Lists of associations compare element by element, in order.
bool sameAssociations(const Associations& a, const Associations& b);
/// The ordered hash of a list of associations.
std::size_t hashAssociations(const Associations& list);

}  // namespace meridale
