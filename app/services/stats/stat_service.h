#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/crash_reporting/package_info.h"
#include "app/services/stats/share_kind.h"
#include "platform/analytics/analytics.h"

namespace meridale {

class AuthService;

/// Fields of a statistic: text keys to booleans, texts or numbers, in order.
using StatFields = nlohmann::ordered_json;

/// What the user does, recorded twice: a statistic posted to the statistics endpoint and an
/// analytics event. Fire and forget: start the recorders with `startDetached`; nothing they
/// do fails the caller. All state is static; user-interface thread only.
class StatService {
 public:
  StatService() = delete;

  struct Options {
    /// The statistics endpoint (https, or http on loopback); empty sends nothing.
    QString endpoint;
    /// The analytics service; null means `Analytics::current()` at each call (`init` installs
    /// the embedded sink, events in the app's data folder, when there is none).
    std::shared_ptr<Analytics> analytics = nullptr;
    /// Read anew for every event; empty means `PackageInfo::current`.
    std::function<PackageInfo()> packageInfo = {};
  };

  /// The deployment's endpoint (MERIDALE_STATS_ENDPOINT) and the process-wide analytics.
  static Options defaultOptions();

  /// Service initialisation, again after every sign-out: takes `options`, turns analytics
  /// collection on with the default parameters and user properties, and keeps the analytics
  /// user identifier in step with `auth` through one subscription (a new call replaces it).
  /// A failure is logged, never thrown.
  static QCoro::Task<> init(AuthService& auth, Options options = defaultOptions());
  /// Ends the authentication subscription and goes back to the default options.
  static void dispose();

  /// Logs the analytics event `label` (unless `onFirebaseAnalytics` is false; a failure of it
  /// is logged and the statistic still goes), then posts {"label", "fields"} to the endpoint;
  /// "fields" only when `additional` has entries. Failures are logged at debug level.
  static QCoro::Task<> postStat(std::string label, std::optional<StatFields> additional = {},
                                bool onFirebaseAnalytics = true);

  /// `extra`'s entries first, then "platform", "installer_store", "version" and
  /// "distribution_channel" written over them.
  static AnalyticsParams getDefaultAnalyticsParams(std::optional<AnalyticsParams> extra = {});

  static QCoro::Task<> logAppOpen();
  static QCoro::Task<> logScreenView(std::string screenClass, std::string screenName);
  static QCoro::Task<> logEntityViewed();
  static QCoro::Task<> logLocationPreviewed();
  static QCoro::Task<> logOnboardingStarted();
  static QCoro::Task<> logOnboardingCompleted();
  static QCoro::Task<> logOnboardingDemoCompleted();
  /// "method" defaults to "password".
  static QCoro::Task<> logSignedIn(std::optional<std::string> method = {});
  static QCoro::Task<> logAccountRegistered(std::optional<std::string> method = {});
  static QCoro::Task<> logAccountLinked();
  static QCoro::Task<> logAccountDeleted();
  static QCoro::Task<> logSignedOut();
  /// Removes what analytics kept of the user signing out: the user id and the events so far.
  static QCoro::Task<> forgetUser();
  static QCoro::Task<> logSearch(std::string searchTerm);
  static QCoro::Task<> logMySliderSlid();
  static QCoro::Task<> logOtherSliderSlid();
  static QCoro::Task<> logMyCustomTimePicked();
  static QCoro::Task<> logOtherCustomTimePicked();
  /// `locationType` is the location's JSON "type" value.
  static QCoro::Task<> logEntityAdded(std::string locationType, bool withIcon, bool withIconColor,
                                      bool withName);
  /// The flags tell what changed; `locationType` only when the location changed.
  static QCoro::Task<> logEntityEdited(std::optional<std::string> locationType, bool withIcon,
                                       bool withIconColor, bool withName);
  static QCoro::Task<> logEntityDeleted();
  static QCoro::Task<> logEntityReordered();
  static QCoro::Task<> logEntityPictureChanged();
  static QCoro::Task<> logProfilePictureChanged();
  static QCoro::Task<> logContactLinked();
  static QCoro::Task<> logContactUnlinked();
  static QCoro::Task<> logTagsFiltered();
  /// `itemId` is the entity's identifier, or `shareItemIdOfTags` for the tag-group kinds.
  static QCoro::Task<> logShare(ShareContentType contentType, std::string itemId,
                                ShareMethod method);
  /// `leadTime` is the lead-time choice's name.
  static QCoro::Task<> logReminderSet(bool fanOut, bool forEntity, std::string leadTime);
  static QCoro::Task<> logReminderUpdated(bool fanOut, bool forEntity, std::string leadTime);
  static QCoro::Task<> logSystemTrayToggle(bool fromSystemTrayPage, bool enabled);
  static QCoro::Task<> logTimezoneChanged();
  static QCoro::Task<> logWidgetClicked();
  static QCoro::Task<> logShowRatingDialog();

 private:
  static QCoro::Task<> logPredefined(std::string event, AnalyticsParams params);
  static QCoro::Task<> postToEndpoint(std::string label, std::optional<StatFields> additional);
  static QCoro::Task<> logReminder(std::string label, bool fanOut, bool forEntity,
                                   std::string leadTime);
};

}  // namespace meridale
