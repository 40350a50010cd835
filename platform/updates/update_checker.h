#pragma once

#include <QObject>
#include <QUrl>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

namespace meridale {

/// One event of an update check: "checking-for-update", "update-available",
/// "update-not-available" or "error". `data` may hold "error" and "appcastItem" (with
/// "versionString" and "link").
struct UpdateEvent {
  std::string type;
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
};

/// Checks a feed for a newer version and reports what it found as events. It never downloads
/// or runs anything: a found version is only told, with the page it is offered on.
class UpdateChecker : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  /// The feed to read; an empty address turns checks off.
  virtual void setFeedUrl(const QUrl& feed) = 0;
  /// Checks on their own every `interval` from now on (and not at once); zero stops them.
  virtual void setScheduledCheckInterval(std::chrono::seconds interval) = 0;
  /// Checks now. `inBackground` false marks a check the user asked for.
  virtual void checkForUpdates(bool inBackground) = 0;

 signals:
  /// `userInitiated` is true for the events of a check the user asked for.
  void updateEvent(const meridale::UpdateEvent& event, bool userInitiated);
};

/// A checker with no feed: reports nothing. Used where checks are not offered.
class NoUpdateChecker : public UpdateChecker {
  Q_OBJECT
 public:
  using UpdateChecker::UpdateChecker;
  void setFeedUrl(const QUrl&) override {}
  void setScheduledCheckInterval(std::chrono::seconds) override {}
  void checkForUpdates(bool) override {}
};

}  // namespace meridale
