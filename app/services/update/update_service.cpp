/*
 * Compares the installed version with a published minimum, passes update checker events on to the
 * log and the presenter, and fetches changelogs from the document store. Checks are only started
 * here; their outcome comes back later as events, once initAutoUpdater() has connected the
 * handler. A dialog needs a presenter, and for checker events also a check the user asked for.
 * Standard exceptions from checks and changelog reads are logged, so callers see a result or an
 * unchanged flag.
 */
#include "app/services/update/update_service.h"

#include "app/services/app_manager/app_manager.h"
#include "app/services/crash_reporting/package_info.h"
#include "packages/core/changelog.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_store.h"
#include "platform/updates/semantic_version.h"

namespace meridale {

namespace {

constexpr const char* kChangelogsCollection = "changelogs";

// Gives "?" when the item or a text version is missing, so that the log line still reads whole.
std::string itemVersion(const UpdateEvent& event) {
  const auto& item = event.data.value("appcastItem", nlohmann::ordered_json::object());
  const auto version = item.find("versionString");
  return version != item.end() && version->is_string() ? version->get<std::string>() : "?";
}

// A text is returned bare and any other value as JSON, so the number 404 becomes "404"; a missing
// or null error is "unknown".
std::string errorText(const UpdateEvent& event) {
  const auto error = event.data.find("error");
  if (error == event.data.end() || error->is_null()) return "unknown";
  return error->is_string() ? error->get<std::string>() : error->dump();
}

}  // namespace

// A null checker is replaced by one that reports nothing, so the other methods use m_checker
// without testing it.
UpdateService::UpdateService(ServiceLocator& locator, DocumentStore& documents, Options options)
    : m_locator(locator),
      m_documents(documents),
      m_checker(options.checker ? std::move(options.checker) : std::make_unique<NoUpdateChecker>()),
      m_feed(std::move(options.feed)),
      m_installedVersion(options.installedVersion.empty() ? PackageInfo::current().version
                                                          : std::move(options.installedVersion)),
      m_minimumVersion(std::move(options.minimumVersion)) {
  // The lookup runs at each check and not here, so the AppManager may be registered after this
  // service is built.
  if (!m_minimumVersion)
    m_minimumVersion = [this] { return m_locator.get<AppManager>().minAppVersion(); };
}

UpdateService::~UpdateService() = default;

void UpdateService::setUnsupportedVersion(bool value) {
  // Stored before the signal, so a slot that reads the flag sees the new value.
  m_unsupportedVersion = value;
  emit unsupportedVersionStream(value);
}

void UpdateService::setNewVersionAvailable(bool value) {
  m_newVersionAvailable = value;
  emit newVersionAvailableStream(value);
}

QCoro::Task<> UpdateService::initAutoUpdater() {
  try {
    // Drops the connection of an earlier call; without this a second initialisation would handle
    // each event twice.
    disconnect(m_checkerEvents);
    m_checkerEvents =
        connect(m_checker.get(), &UpdateChecker::updateEvent, this, &UpdateService::onUpdateEvent);
    // Set after connecting, so that events caused by the new feed are not missed.
    m_checker->setFeedUrl(m_feed);
    m_checker->setScheduledCheckInterval(kCheckInterval);
  } catch (const std::exception& error) {
    VellLogger::error<UpdateService>("Appcast updater initialisation failed.",
                                     {.error = LogError(error)});
  }
  co_return;
}

// Handled types are logged whoever started the check, while dialogs are kept for checks the user
// asked for. Other types are ignored.
void UpdateService::onUpdateEvent(const UpdateEvent& event, bool userInitiated) {
  if (event.type == "error") {
    VellLogger::error<UpdateService>("Appcast updater reported an error: " + errorText(event));
    if (userInitiated && m_presenter) m_presenter->showCheckFailed();
  } else if (event.type == "checking-for-update") {
    VellLogger::info<UpdateService>("Appcast updater is checking the feed for updates.");
  } else if (event.type == "update-available") {
    VellLogger::info<UpdateService>("Appcast updater found version " + itemVersion(event) + ".");
    if (userInitiated && m_presenter) {
      const auto& item = event.data["appcastItem"];
      m_presenter->showUpdateAvailable(QString::fromStdString(itemVersion(event)),
                                       QUrl(QString::fromStdString(item.value("link", ""))));
    }
  } else if (event.type == "update-not-available") {
    VellLogger::info<UpdateService>("Appcast updater found no newer version.");
    if (userInitiated && m_presenter)
      m_presenter->showUpToDate(QString::fromStdString(m_installedVersion));
  } else if (event.type == "update-downloaded") {
    VellLogger::info<UpdateService>("Appcast updater downloaded version " + itemVersion(event) +
                                    ".");
  }
}

void UpdateService::checkAppVersion() {
  try {
    const std::optional<std::string> minimum = m_minimumVersion();
    // Parsed even when no minimum is published, so an unreadable installed version is logged
    // either way.
    const SemanticVersion installed = SemanticVersion::parse(m_installedVersion);
    if (minimum) {
      // Strictly above, so an equal version is supported. True is set, and emitted, at every
      // failing check; false only when the flag was raised. Both versions are parsed before the
      // flag is touched, so a parse error leaves it as it was.
      if (SemanticVersion::parse(*minimum) > installed)
        setUnsupportedVersion(true);
      else if (m_unsupportedVersion)
        setUnsupportedVersion(false);
    }
    // The latest version is not compared in this distribution.
  } catch (const std::exception& error) {
    VellLogger::error<UpdateService>("Failed to check app version", {.error = LogError(error)});
  }
}

void UpdateService::checkForUpdatesExplicitly() {
  try {
    // False means not in the background, which asks for an answer the user will see.
    m_checker->checkForUpdates(false);
  } catch (const std::exception& error) {
    VellLogger::error<UpdateService>("Appcast updater check failed.", {.error = LogError(error)});
  }
}

QCoro::Task<> UpdateService::goToUpdateSource() {
  checkForUpdatesExplicitly();
  co_return;
}

QCoro::Task<bool> UpdateService::fetchAndShowLatestChangelog() {
  // C++ forbids co_await inside a catch handler, so the error is kept here and the dialog awaited
  // after the handler.
  std::exception_ptr failure;
  try {
    const QuerySnapshot latest = co_await m_documents.getQuery(
        DocumentQuery(kChangelogsCollection).orderedBy("date", true).limitedTo(1));
    // The presenter is looked at after the query, as it may change meanwhile. Without one the
    // record is not even parsed, and the result is true.
    if (latest.docs.empty() || !m_presenter) co_return true;
    m_presenter->showWhatsNew(Changelog::fromJson(latest.docs.front().data));
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  // Thrown again only to get at the error's text for the log.
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    VellLogger::error<UpdateService>("Failed to fetch latest changelog",
                                     {.error = LogError(error)});
  }
  if (m_presenter) co_await m_presenter->showChangelogError();
  co_return false;
}

QCoro::Task<bool> UpdateService::showWhatsNewAfterUpdate(
    std::optional<std::string> previousVersion) {
  // Plain text comparison: any different version counts, an older one too. Without a known
  // previous version nothing shows.
  if (!previousVersion || *previousVersion == m_installedVersion) co_return false;
  std::optional<Changelog> notes;
  try {
    // Changelog documents are keyed by version, the id under which seedShippedChangelog() writes
    // them.
    const DocumentSnapshot document =
        co_await m_documents.get(kChangelogsCollection, m_installedVersion);
    if (document.exists) notes = Changelog::fromJson(document.data);
  } catch (const std::exception& error) {
    VellLogger::warning<UpdateService>("Could not read the changelog of the installed version.",
                                       {.data = nlohmann::ordered_json{{"error", error.what()}}});
  }
  if (!notes || !m_presenter) co_return false;
  m_presenter->showWhatsNew(*notes);
  co_return true;
}

QCoro::Task<> UpdateService::dispose() {
  // Disconnected first, so nothing the checker emits while it is being reset reaches the handler.
  disconnect(m_checkerEvents);
  m_checker->setFeedUrl(QUrl());
  m_checker->setScheduledCheckInterval(std::chrono::seconds(0));
  m_presenter = nullptr;
  co_return;
}

}  // namespace meridale
