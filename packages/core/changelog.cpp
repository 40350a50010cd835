#include "packages/core/changelog.h"

#include "packages/core/date_time_converter.h"
#include "packages/tamsel/json_reader.h"

namespace meridale {

Changelog::Changelog(std::string version, std::string body, std::optional<QDateTime> date)
    : version(std::move(version)),
      body(std::move(body)),
      date(date ? *date : QDateTime::currentDateTime()) {}

Changelog Changelog::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("Changelog", json);
  QDateTime date = DateTimeConverter::deserialize(r.optionalInteger("date"));
  std::string version = r.text("version");
  std::string body = r.text("body");
  return Changelog(std::move(version), std::move(body), std::move(date));
}

nlohmann::ordered_json Changelog::toJson() const {
  return {
      {"date", DateTimeConverter::serialize(date)},
      {"version", version},
      {"body", body},
  };
}

}  // namespace meridale
