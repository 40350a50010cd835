#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace meridale {

/// The tutorial sign posts a user has seen, kept in the order they were first seen.
class OnboardingInfo {
 public:
  OnboardingInfo() = default;
  explicit OnboardingInfo(QStringList signpostsShown);

  /// Reads {"signpostsShown": [ids]}; a missing or null list is empty. Throws JsonReadError
  /// when the body is not an object or an id is not a text.
  static OnboardingInfo fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  const QStringList& signpostsShown() const { return m_signpostsShown; }
  bool contains(const QString& id) const { return m_signpostsShown.contains(id); }
  /// Adds `id` at the end unless it is already there.
  void add(const QString& id);

  bool operator==(const OnboardingInfo&) const = default;

 private:
  QStringList m_signpostsShown;
};

}  // namespace meridale
