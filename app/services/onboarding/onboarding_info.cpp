/*
 * Builds the list of seen sign posts from ids or JSON and writes it back as JSON. Both ways of
 * filling it go through add, which keeps ids unique in first-seen order.
 */
#include "app/services/onboarding/onboarding_info.h"

#include "packages/tamsel/json_read_error.h"

namespace meridale {

namespace {

constexpr const char* kRecord = "OnboardingInfo";
constexpr const char* kKey = "signpostsShown";

}  // namespace

OnboardingInfo::OnboardingInfo(QStringList signpostsShown) {
  for (const QString& id : signpostsShown) add(id);
}

OnboardingInfo OnboardingInfo::fromJson(const nlohmann::ordered_json& json) {
  if (!json.is_object()) throw JsonReadError(kRecord, "", "expected an object");
  OnboardingInfo info;
  const auto list = json.find(kKey);
  if (list == json.end() || list->is_null()) return info;
  if (!list->is_array()) throw JsonReadError(kRecord, kKey, "expected a list");
  for (const auto& id : *list) {
    if (!id.is_string()) throw JsonReadError(kRecord, kKey, "expected a text");
    // Stored duplicates collapse here: a, b, a reads as a, b.
    info.add(QString::fromStdString(id.get<std::string>()));
  }
  return info;
}

nlohmann::ordered_json OnboardingInfo::toJson() const {
  auto ids = nlohmann::ordered_json::array();
  for (const QString& id : m_signpostsShown) ids.push_back(id.toStdString());
  return {{kKey, std::move(ids)}};
}

void OnboardingInfo::add(const QString& id) {
  // A linear search, which keeps the order that a set would lose.
  if (!m_signpostsShown.contains(id)) m_signpostsShown.append(id);
}

}  // namespace meridale
