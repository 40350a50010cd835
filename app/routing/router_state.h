#pragma once

#include <QMap>
#include <QString>
#include <any>
#include <optional>

#include "platform/auth/auth_user.h"

namespace meridale {

/// One navigation as routes, guards and pages see it.
struct RouterState {
  /// The location as navigated to, with its query.
  QString uri;
  /// The path of the location, decoded.
  QString matchedLocation;
  /// The route's template ("/entity/:id/edit"); empty when nothing matched.
  QString fullPath;
  /// The route's own path as declared ("/edit").
  QString path;
  /// The route's name; empty for a route without one.
  QString name;
  QMap<QString, QString> pathParameters;
  QMap<QString, QString> queryParameters;
  /// What the caller passed along with the location.
  std::any extra;
  /// Tells pages apart in the history; the same page of a location keeps its key.
  QString pageKey;
};

/// What the guards read, taken from the live services once per navigation.
struct RouteGuardValues {
  bool notOnboarded = false;
  bool onboarded = false;
  bool isAuthenticated = false;
  bool hasAccount = false;
  bool hasUser = false;
  bool isAnonymous = false;
  /// A signed-in user's server did not answer at start and no first results came since.
  bool serverUnreachableAtStart = false;
  /// The account's debug-user flag.
  bool debugUser = false;
  /// The authentication service's current user.
  std::optional<AuthUser> currentUser = std::nullopt;
  /// "onboarding_demo_pending" of the box "general".
  bool onboardingDemoPending = false;
  /// Whether backend configurations are known.
  bool hasServerConfigs = false;
};

}  // namespace meridale
