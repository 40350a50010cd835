#pragma once

#include "packages/core/association.h"

namespace meridale {

/// A link to an address-book contact, type "contactInfo".
class ContactLink final : public Association {
 public:
  ContactLink(std::string id, std::string name, std::optional<std::string> photoUrl,
              ContactPlatformOrigin platformOrigin, std::vector<std::string> emails = {},
              std::vector<std::string> phoneNumbers = {});

  /// Reads the JSON form; throws JsonReadError naming "ContactLink" and the failing key.
  static ContactLink fromJson(const nlohmann::ordered_json& json);

  ContactPlatformOrigin platformOrigin() const { return m_platformOrigin; }
  const std::vector<std::string>& emails() const { return m_emails; }
  const std::vector<std::string>& phoneNumbers() const { return m_phoneNumbers; }

  nlohmann::ordered_json toJson() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const Association& other) const override;

 private:
  ContactPlatformOrigin m_platformOrigin;
  std::vector<std::string> m_emails;
  std::vector<std::string> m_phoneNumbers;
};

}  // namespace meridale
