#include "packages/core/association.h"

#include <stdexcept>

#include "packages/core/contact_link.h"
#include "packages/core/discord_link.h"
#include "packages/core/github_link.h"
#include "packages/core/slack_link.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

namespace {
constexpr const char* kTypeNotText = "Association \"type\" must be a text";
constexpr const char* kUnknownType = "Unknown association type: ";
}  // namespace

const char* toName(AssociationType type) {
  switch (type) {
    case AssociationType::contactInfo:
      return "contactInfo";
    case AssociationType::slack:
      return "slack";
    case AssociationType::discord:
      return "discord";
    case AssociationType::github:
      return "github";
  }
  return "";
}

std::string toString(AssociationType type) {
  return std::string("AssociationType.") + toName(type);
}

const char* toName(ContactPlatformOrigin origin) {
  return origin == ContactPlatformOrigin::android ? "android" : "iOS";
}

std::string toString(ContactPlatformOrigin origin) {
  return std::string("ContactPlatformOrigin.") + toName(origin);
}

AssociationPtr Association::fromJson(const nlohmann::ordered_json& json) {
  const auto it = json.is_object() ? json.find("type") : json.end();
  if (it == json.end() || !it->is_string()) throw std::invalid_argument(kTypeNotText);
  const auto& type = it->get_ref<const std::string&>();
  if (type == "contactInfo") return std::make_shared<ContactLink>(ContactLink::fromJson(json));
  if (type == "slack") return std::make_shared<SlackLink>(SlackLink::fromJson(json));
  if (type == "discord") return std::make_shared<DiscordLink>(DiscordLink::fromJson(json));
  if (type == "github") return std::make_shared<GithubLink>(GithubLink::fromJson(json));
  throw std::invalid_argument(kUnknownType + type);
}

Association::Association(std::string id, AssociationType type, std::string name,
                         std::optional<std::string> photoUrl)
    : m_id(std::move(id)), m_type(type), m_name(std::move(name)), m_photoUrl(std::move(photoUrl)) {}

bool Association::baseEquals(const Association& other) const {
  return m_id == other.m_id && m_type == other.m_type && m_name == other.m_name &&
         m_photoUrl == other.m_photoUrl;
}

bool operator==(const Association& a, const Association& b) {
  return sameRecordClass(a, b) && a.equals(b);
}

bool sameAssociations(const Associations& a, const Associations& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(*a[i] == *b[i])) return false;
  }
  return true;
}

std::size_t hashAssociations(const Associations& list) {
  std::size_t seed = list.size();
  for (const auto& element : list) hashCombine(seed, element->hash());
  return seed;
}

}  // namespace meridale
