#include "packages/core/contact_link.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

namespace {
constexpr const char* kOriginMissing = "a value must be provided; accepted texts: android, iOS";
constexpr const char* kOriginUnknown = "the value is not one of the accepted texts: android, iOS";
}  // namespace

ContactLink::ContactLink(std::string id, std::string name, std::optional<std::string> photoUrl,
                         ContactPlatformOrigin platformOrigin, std::vector<std::string> emails,
                         std::vector<std::string> phoneNumbers)
    : Association(std::move(id), AssociationType::contactInfo, std::move(name),
                  std::move(photoUrl)),
      m_platformOrigin(platformOrigin),
      m_emails(std::move(emails)),
      m_phoneNumbers(std::move(phoneNumbers)) {}

ContactLink ContactLink::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("ContactLink", json);
  auto id = r.text("id");
  const auto origin = r.field("platformOrigin", [](const nlohmann::ordered_json* v) {
    if (!v) throw JsonReader::Failure(kOriginMissing);
    if (*v == "android") return ContactPlatformOrigin::android;
    if (*v == "iOS") return ContactPlatformOrigin::iOS;
    throw JsonReader::Failure(kOriginUnknown);
  });
  auto name = r.text("name");
  auto photoUrl = r.optionalText("photoUrl");
  auto phoneNumbers = r.optionalTexts("phoneNumbers").value_or(std::vector<std::string>{});
  auto emails = r.optionalTexts("emails").value_or(std::vector<std::string>{});
  return ContactLink(std::move(id), std::move(name), std::move(photoUrl), origin, std::move(emails),
                     std::move(phoneNumbers));
}

nlohmann::ordered_json ContactLink::toJson() const {
  return {
      {"id", id()},
      {"type", toName(type())},
      {"name", name()},
      {"photoUrl", jsonOrNull(photoUrl())},
      {"platformOrigin", toName(m_platformOrigin)},
      {"emails", m_emails},
      {"phoneNumbers", m_phoneNumbers},
  };
}

std::size_t ContactLink::hash() const {
  return hashFields(id(), type(), name(), photoUrl(), m_platformOrigin, m_emails, m_phoneNumbers);
}

bool ContactLink::equals(const Association& other) const {
  const auto& o = static_cast<const ContactLink&>(other);
  return baseEquals(o) && m_platformOrigin == o.m_platformOrigin && m_emails == o.m_emails &&
         m_phoneNumbers == o.m_phoneNumbers;
}

}  // namespace meridale
