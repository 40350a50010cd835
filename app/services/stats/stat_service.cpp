/*
 * Turns what the user does into two records: a JSON statistic posted to one HTTP endpoint, and an
 * event given to an analytics service. A recorder either calls postStat with analytics on, so one
 * label names both records, or turns analytics off there and sends the event through logPredefined
 * under its own name and parameters; the two slider recorders do both. Both routes read the
 * per-thread state that init fills and dispose resets. A standard exception from the sink, or a
 * post that fails, ends as a log entry, so the recorder still completes.
 */
#include "app/services/stats/stat_service.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <stdexcept>

#include "app/services/crash_reporting/distribution_channel.h"
#include "meridale_config.h"
#include "packages/secure_address/secure_address.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/analytics/embedded_analytics.h"
#include "platform/auth/auth_service.h"

namespace meridale {
namespace {

// 30 seconds. Qt aborts a transfer once no bytes have moved for this long, so a stalled endpoint
// cannot leave the posting coroutine suspended for good.
constexpr int kTransferTimeoutMs = 30'000;
constexpr const char* kPlatform = "linux";

// The options start as the defaults, so a recorder called before init already has an endpoint
// setting to work with.
struct StatState {
  StatService::Options options = StatService::defaultOptions();
  std::unique_ptr<QObject> authContext;  // deleting it ends the subscription
  // Made by the first post and kept through init and dispose. It is the parent of the replies it
  // starts, so it has to outlive any post still waiting for an answer.
  std::unique_ptr<QNetworkAccessManager> network;
};

// One instance per thread: a call from another thread would see its own default state, not the one
// init configured. The reference stays valid across a co_await as long as the coroutine resumes on
// the same thread.
StatState& state() {
  static thread_local StatState s;
  return s;
}

// The result may be null when neither source has a service, so callers test it. They hold their
// own shared pointer, which keeps the service alive over a co_await even if dispose resets the
// options meanwhile.
std::shared_ptr<Analytics> analytics() {
  const auto& configured = state().options.analytics;
  return configured ? configured : Analytics::current();
}

PackageInfo packageInfo() {
  const auto& read = state().options.packageInfo;
  return read ? read() : PackageInfo::current();
}

// A package without a store reports the text "none" rather than null, so the parameter and the
// user property are present in either case.
std::string installerStore(const PackageInfo& package) {
  return package.installerStore.value_or("none");
}

// Plain http would carry what the user does in the clear; only this machine may be reached so.
bool isAllowedEndpoint(const QUrl& url) { return url.isValid() && isSecureOrLoopback(url); }

// Copies into a new object, so nothing is erased while it is being iterated. Only the top level is
// filtered: {"method": null, "platform": "linux"} becomes {"platform": "linux"}, while a null
// inside a nested value stays.
AnalyticsParams withoutNulls(AnalyticsParams params) {
  AnalyticsParams kept = AnalyticsParams::object();
  for (const auto& [key, value] : params.items()) {
    if (!value.is_null()) kept[key] = value;
  }
  return kept;
}

// Writes three separate entries in a fixed order: the summary, the reason and the stack. The trace
// is taken here, so it shows the path to this call and not the place where an exception was
// thrown.
void logPostFailure(const std::string& error) {
  VellLogger::debug<StatService>("Failed to post stat to cloud function");
  VellLogger::debug<StatService>(error);
  VellLogger::debug<StatService>(StackTrace::current().toString());
}

}  // namespace

StatService::Options StatService::defaultOptions() {
  return {.endpoint = deploymentSetting("MERIDALE_STATS_ENDPOINT", MERIDALE_STATS_ENDPOINT)};
}

// The options are stored first because analytics() and packageInfo() read them in the steps below.
// An exception skips the steps after it, while the new options stay in force.
QCoro::Task<> StatService::init(AuthService& auth, Options options) {
  StatState& s = state();
  s.options = std::move(options);
  try {
    // Installs the embedded sink only when neither the options nor the process has a service. One
    // passed in the options is used from there and is not installed for the whole process.
    if (!s.options.analytics && !Analytics::current())
      Analytics::install(std::make_shared<EmbeddedAnalytics>(EmbeddedAnalytics::defaultOptions()));
    auto service = analytics();
    if (!service) throw std::runtime_error("No analytics service");
    co_await service->setAnalyticsCollectionEnabled(true);
    // These values are fixed in the service at this point, whereas postStat and logPredefined work
    // them out again for each event.
    co_await service->setDefaultEventParameters(getDefaultAnalyticsParams());
    const PackageInfo package = packageInfo();
    co_await service->setUserProperty("platform", kPlatform);
    co_await service->setUserProperty("distribution_channel",
                                      distributionChannelName(distributionChannel));
    co_await service->setUserProperty("installer_store", installerStore(package));
    // Replacing the context destroys the old one, which ends the earlier subscription before the
    // next is made. Repeated init calls therefore leave one subscription, not one per call.
    s.authContext = std::make_unique<QObject>();
    // The callback holds the service chosen by this init, so later option changes do not redirect
    // the user id. A missing user is passed on as nullopt, which clears the id. The callback is no
    // coroutine and cannot await, hence startDetached.
    auth.subscribeAuthState(s.authContext.get(), [service](const std::optional<AuthUser>& user) {
      startDetached(service->setUserId(user ? std::optional(user->uid) : std::nullopt));
    });
  } catch (const std::exception& e) {
    VellLogger::error<StatService>("Failed to initialize Firebase Analytics identity",
                                   {.error = LogError(e), .stackTrace = StackTrace::current()});
  }
}

// Leaves the network manager in place, so a post that is waiting for its reply can still finish. A
// service that init installed for the process stays installed too.
void StatService::dispose() {
  state().authContext.reset();
  state().options = defaultOptions();
}

// An extra that is not an object is replaced by an empty one, because writing by key into an array
// or a plain value would throw. With {"version": "0.0.1", "mine": 1} and package version 1.4.0,
// the result has version "1.4.0" and keeps "mine".
AnalyticsParams StatService::getDefaultAnalyticsParams(std::optional<AnalyticsParams> extra) {
  AnalyticsParams params =
      extra && extra->is_object() ? std::move(*extra) : AnalyticsParams::object();
  const PackageInfo package = packageInfo();
  params["platform"] = kPlatform;
  params["installer_store"] = installerStore(package);
  params["version"] = package.version;
  params["distribution_channel"] = distributionChannelName(distributionChannel);
  return params;
}

// The event is awaited before the post starts, so a slow sink delays the statistic. The event gets
// copies of the label and the fields, since both are moved into the post afterwards.
QCoro::Task<> StatService::postStat(std::string label, std::optional<StatFields> additional,
                                    bool onFirebaseAnalytics) {
  if (onFirebaseAnalytics) {
    // An analytics failure must not cost the statistic as well.
    try {
      if (auto service = analytics())
        co_await service->logEvent(label, getDefaultAnalyticsParams(additional));
    } catch (const std::exception& e) {
      VellLogger::debug<StatService>(
          "Failed to log analytics event",
          {.data = nlohmann::ordered_json{{"event", label}, {"error", e.what()}}});
    }
  }
  co_await postToEndpoint(std::move(label), std::move(additional));
}

QCoro::Task<> StatService::postToEndpoint(std::string label, std::optional<StatFields> additional) {
  StatState& s = state();
  // No endpoint is a valid setting and not a failure, so this returns without a log entry.
  if (s.options.endpoint.isEmpty()) co_return;
  const QUrl url(s.options.endpoint);
  if (!isAllowedEndpoint(url)) {
    logPostFailure("The statistics endpoint must be an https address.");
    co_return;
  }
  nlohmann::ordered_json body = {{"label", label}};
  // A value that is not an object, such as an array, is left out just like an empty object, and
  // the body is then {"label": ...} alone.
  if (additional && additional->is_object() && !additional->empty()) body["fields"] = *additional;
  QByteArray bytes;
  // dump() throws when a text is not valid UTF-8, which a caller's free text could be. The
  // statistic is then dropped and logged instead of failing the recorder.
  try {
    bytes = QByteArray::fromStdString(body.dump());
  } catch (const std::exception& e) {
    logPostFailure(e.what());
    co_return;
  }

  if (!s.network) s.network = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setTransferTimeout(kTransferTimeoutMs);
  // The caller owns the reply that post returns. Holding it in the coroutine frame keeps it alive
  // during the wait and deletes it when the coroutine ends.
  std::unique_ptr<QNetworkReply> reply(s.network->post(request, bytes));
  co_await reply.get();
  // An answer of any status counts as delivered; only a failure to reach the endpoint is told.
  if (reply->error() != QNetworkReply::NoError &&
      !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
    logPostFailure(reply->errorString().toStdString());
}

// Nulls are removed after the defaults are merged, so the filter covers both. Recorders call this
// after their post, so a failing sink cannot hold the statistic back. The log entry has no event
// name because the name has been moved away by then.
QCoro::Task<> StatService::logPredefined(std::string event, AnalyticsParams params) {
  try {
    if (auto service = analytics())
      co_await service->logEvent(std::move(event),
                                 withoutNulls(getDefaultAnalyticsParams(std::move(params))));
  } catch (const std::exception& e) {
    VellLogger::debug<StatService>("Failed to log analytics event",
                                   {.data = nlohmann::ordered_json{{"error", e.what()}}});
  }
}

// The statistic is "app_opened" and the event "app_open". Passing false keeps the statistic's
// label out of analytics, which would otherwise count the action twice.
QCoro::Task<> StatService::logAppOpen() {
  co_await postStat("app_opened", {}, false);
  AnalyticsParams params = AnalyticsParams::object();
  co_await logPredefined("app_open", std::move(params));
}

// The same fields serve both records, so they are passed as copies and not moved.
QCoro::Task<> StatService::logScreenView(std::string screenClass, std::string screenName) {
  const StatFields fields = {{"screen_class", screenClass}, {"screen_name", screenName}};
  co_await postStat("screen_view", fields, false);
  co_await logPredefined("screen_view", fields);
}

QCoro::Task<> StatService::logEntityViewed() {
  co_await postStat("entity_viewed", {}, false);
  AnalyticsParams params = {{"content_type", "entity"}};
  co_await logPredefined("view_item", std::move(params));
}

// Shares the event "view_item" with logEntityViewed; only content_type tells the two apart in
// analytics, while the statistics have labels of their own.
QCoro::Task<> StatService::logLocationPreviewed() {
  co_await postStat("location_previewed", {}, false);
  AnalyticsParams params = {{"content_type", "location_preview"}};
  co_await logPredefined("view_item", std::move(params));
}

QCoro::Task<> StatService::logOnboardingStarted() {
  co_await postStat("onboarding_started", {}, false);
  AnalyticsParams params = AnalyticsParams::object();
  co_await logPredefined("tutorial_begin", std::move(params));
}

QCoro::Task<> StatService::logOnboardingCompleted() {
  co_await postStat("onboarding_completed", {}, false);
  AnalyticsParams params = AnalyticsParams::object();
  co_await logPredefined("tutorial_complete", std::move(params));
}

QCoro::Task<> StatService::logOnboardingDemoCompleted() {
  co_await postStat("onboarding_demo_completed");
}

// The method goes into the analytics event only; the posted statistic is the bare label.
QCoro::Task<> StatService::logSignedIn(std::optional<std::string> method) {
  co_await postStat("signed_in", {}, false);
  AnalyticsParams params = {{"method", method.value_or(std::string("password"))}};
  co_await logPredefined("login", std::move(params));
}

QCoro::Task<> StatService::logAccountRegistered(std::optional<std::string> method) {
  co_await postStat("account_registered", {}, false);
  AnalyticsParams params = {{"method", method.value_or(std::string("password"))}};
  co_await logPredefined("sign_up", std::move(params));
}

QCoro::Task<> StatService::logAccountLinked() { co_await postStat("account_linked"); }
QCoro::Task<> StatService::logAccountDeleted() { co_await postStat("account_deleted"); }
QCoro::Task<> StatService::logSignedOut() { co_await postStat("signed_out"); }

// Affects the analytics service alone: the endpoint, the options and the authentication
// subscription stay as they are.
QCoro::Task<> StatService::forgetUser() {
  try {
    if (auto service = analytics()) co_await service->resetAnalyticsData();
  } catch (const std::exception& e) {
    VellLogger::error<StatService>("Failed to reset the analytics data", {.error = LogError(e)});
  }
}

QCoro::Task<> StatService::logSearch(std::string searchTerm) {
  const StatFields fields = {{"search_term", searchTerm}};
  co_await postStat("search", fields, false);
  co_await logPredefined("search", fields);
}

// Logs two analytics events: "my_slider_slid" from postStat and then "select_content", whose
// item_id names the slider.
QCoro::Task<> StatService::logMySliderSlid() {
  co_await postStat("my_slider_slid");
  AnalyticsParams params = {
      {"content_type", "slider_control"}, {"item_id", "my_slider"}, {"interaction_type", "self"}};
  co_await logPredefined("select_content", std::move(params));
}

QCoro::Task<> StatService::logOtherSliderSlid() {
  co_await postStat("other_slider_slid");
  AnalyticsParams params = {{"content_type", "slider_control"},
                            {"item_id", "other_slider"},
                            {"interaction_type", "other"}};
  co_await logPredefined("select_content", std::move(params));
}

QCoro::Task<> StatService::logMyCustomTimePicked() { co_await postStat("my_custom_time_picked"); }
QCoro::Task<> StatService::logOtherCustomTimePicked() {
  co_await postStat("other_custom_time_picked");
}

// The fields are posted in the order written here, because the JSON type keeps insertion order.
QCoro::Task<> StatService::logEntityAdded(std::string locationType, bool withIcon,
                                          bool withIconColor, bool withName) {
  StatFields fields = {{"with_name", withName},
                       {"with_icon", withIcon},
                       {"with_icon_color", withIconColor},
                       {"location_type", locationType}};
  co_await postStat("entity_added", std::move(fields));
}

// Without a location type the key is left out altogether, not sent as null; when present it comes
// last in the body.
QCoro::Task<> StatService::logEntityEdited(std::optional<std::string> locationType, bool withIcon,
                                           bool withIconColor, bool withName) {
  StatFields fields = {
      {"with_name", withName}, {"with_icon", withIcon}, {"with_icon_color", withIconColor}};
  if (locationType) fields["location_type"] = *locationType;
  co_await postStat("entity_edited", fields);
}

QCoro::Task<> StatService::logEntityDeleted() { co_await postStat("entity_deleted"); }
QCoro::Task<> StatService::logEntityReordered() { co_await postStat("entity_reordered"); }
QCoro::Task<> StatService::logEntityPictureChanged() {
  co_await postStat("entity_picture_changed");
}
QCoro::Task<> StatService::logProfilePictureChanged() {
  co_await postStat("profile_picture_changed");
}
QCoro::Task<> StatService::logContactLinked() { co_await postStat("contact_linked"); }
QCoro::Task<> StatService::logContactUnlinked() { co_await postStat("contact_unlinked"); }
QCoro::Task<> StatService::logTagsFiltered() { co_await postStat("tags_filtered"); }

QCoro::Task<> StatService::logShare(ShareContentType contentType, std::string itemId,
                                    ShareMethod method) {
  const StatFields fields = {{"content_type", shareContentTypeName(contentType)},
                             {"item_id", itemId},
                             {"method", shareMethodName(method)}};
  co_await postStat("share", fields, false);
  co_await logPredefined("share", fields);
}

// The label becomes both the statistic's label and the event name, so setting and updating a
// reminder differ only in that text.
QCoro::Task<> StatService::logReminder(std::string label, bool fanOut, bool forEntity,
                                       std::string leadTime) {
  StatFields fields = {{"fan_out", fanOut}, {"lead_time", leadTime}, {"for_entity", forEntity}};
  co_await postStat(std::move(label), std::move(fields));
}

QCoro::Task<> StatService::logReminderSet(bool fanOut, bool forEntity, std::string leadTime) {
  co_await logReminder("reminder_set", fanOut, forEntity, std::move(leadTime));
}

QCoro::Task<> StatService::logReminderUpdated(bool fanOut, bool forEntity, std::string leadTime) {
  co_await logReminder("reminder_updated", fanOut, forEntity, std::move(leadTime));
}

// The label and setting_value both follow enabled: (true, false) posts "system_tray_disabled" with
// from_system_tray_page true and setting_value "disabled".
QCoro::Task<> StatService::logSystemTrayToggle(bool fromSystemTrayPage, bool enabled) {
  StatFields fields = {{"from_system_tray_page", fromSystemTrayPage},
                       {"setting_value", std::string(enabled ? "enabled" : "disabled")}};
  co_await postStat(std::string(enabled ? "system_tray_enabled" : "system_tray_disabled"),
                    std::move(fields));
}

QCoro::Task<> StatService::logTimezoneChanged() { co_await postStat("timezone_changed"); }
QCoro::Task<> StatService::logWidgetClicked() { co_await postStat("widget_clicked"); }
QCoro::Task<> StatService::logShowRatingDialog() { co_await postStat("rating_dialog_displayed"); }

}  // namespace meridale
