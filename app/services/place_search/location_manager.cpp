/*
 * Runs place searches against two exchangeable clients and keeps these in step with the backend
 * configuration. Start-up applies the cached configuration and then listens to the cloud document;
 * the cache, the listener and the one-off fetch all end in onConfigsChanged, which replaces the
 * clients, remembers the configuration and writes it to the cache. A search holds on to the client
 * in use when it starts, runs it under a time limit and turns a thrown error into an error kind in
 * its result.
 */
#include "app/services/place_search/location_manager.h"

#include <QElapsedTimer>
#include <QPointer>

#include "app/services/place_search/to_client.h"
#include "packages/tamsel/with_timeout.h"
#include "packages/vell_storage/vell_storage.h"
#include "platform/place_search/place_database.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

constexpr const char* kCacheUnreadable = "Error parsing cached configs";
constexpr const char* kStreamError = "Error on the database configs stream";
constexpr const char* kNetworkCycleFailed =
    "Could not cycle the Firestore network state before the retry";
constexpr const char* kFetchFailed = "Could not fetch database configs (offline?)";

GeoNamesClientPtr builtInClient(std::chrono::milliseconds timeout) {
  return toClient(builtInPlaceSearchConfig(), PlaceDatabase::kSearchByName,
                  PlaceDatabase::kSearchByCoordinates, std::nullopt, timeout);
}

// The record without its anonymous keys: ids and addresses only.
std::string loggedForm(const SupabaseConfigs& configs) {
  // Erases from a copy, so the caller's configuration stays whole.
  ordered_json json = configs.toJson();
  for (auto& [id, config] : json["configs"].items()) config.erase("anonKey");
  return json.dump();
}

std::string quoted(const QString& text) { return "\"" + text.toStdString() + "\""; }

void logFailure(const std::string& message, const std::exception& error, const char* kind) {
  VellLogger::error<LocationManager>(
      message, {.error = LogError(error), .data = ordered_json{{"kind", kind}}});
}

// Runs one client call under the time-out. Static: the manager may be gone when it ends, and
// `client` keeps the client of the moment alive.
QCoro::Task<PlaceSearchResult> runSearch(GeoNamesClientPtr client,
                                         QCoro::Task<std::vector<GeoNameModel>> call,
                                         std::chrono::milliseconds timeout, std::string failure) {
  PlaceSearchResult result;
  // The specific handlers must come before std::exception, which would catch them all. A client's
  // own kind is kept, a time-out here becomes `timeout`, and whatever else is thrown counts as
  // badAnswer. `places` is assigned only on success, so it is empty whenever `error` is set.
  try {
    // LocalGeoNamesClient sets no time limit of its own, so this one bounds the wait.
    result.places = co_await withTimeout(std::move(call), timeout);
  } catch (const PlaceSearchError& e) {
    result.error = e.kind();
    logFailure(failure, e, toName(e.kind()));
  } catch (const TimeoutError& e) {
    result.error = PlaceSearchError::Kind::timeout;
    logFailure(failure, e, toName(*result.error));
  } catch (const std::exception& e) {
    result.error = PlaceSearchError::Kind::badAnswer;
    logFailure(failure, e, toName(*result.error));
  }
  co_return result;
}

}  // namespace

const char* toLabel(SearchSourceMode mode) {
  return mode == SearchSourceMode::lite ? "Lite" : "Full";
}

LocationManager::LocationManager(DocumentStore& documents, QObject* parent)
    : LocationManager(documents, Timeouts{}, parent) {}

LocationManager::LocationManager(DocumentStore& documents, Timeouts timeouts, QObject* parent)
    : QObject(parent),
      m_documents(documents),
      m_timeouts(timeouts),
      m_liteClient(builtInClient(timeouts.search)),
      m_fullClient(builtInClient(timeouts.search)) {}

LocationManager::~LocationManager() { dispose(); }

QCoro::Task<> LocationManager::init() {
  const auto cached = co_await VellStorage::instance().getJson(kStorageKey);
  if (cached) {
    try {
      auto configs = SupabaseConfigs::fromJson(*cached);
      // Not awaited: the clients are replaced before its first wait, which is what start-up
      // needs; the write back to the cache may finish later.
      onConfigsChanged(std::move(configs));
    } catch (const std::exception& e) {
      logError(kCacheUnreadable, {.error = LogError(e)});
    }
  }
  // Listening starts only after the cache step, so an older cached configuration cannot replace
  // one that has just come from the cloud.
  m_registration = m_documents.listen(
      kConfigsCollection, kConfigsDocument,
      [this](const DocumentSnapshot& snapshot) { onSnapshot(snapshot); },
      [this](const DocumentStoreError& error) {
        logError(kStreamError, {.error = LogError(error)});
      },
      DocumentStore::MetadataChanges::exclude);
}

void LocationManager::onSnapshot(const DocumentSnapshot& snapshot) {
  // A missing document is no reset: the configuration and the clients in use stay.
  if (!snapshot.exists) return;
  try {
    // Null data is read as an empty object. Parsing is finished before onConfigsChanged is called,
    // so a document that throws has replaced nothing.
    auto configs =
        SupabaseConfigs::fromJson(snapshot.data.is_null() ? ordered_json::object() : snapshot.data);
    onConfigsChanged(std::move(configs));
  } catch (const std::exception& e) {
    // The previous configuration and clients stay.
    logError(kStreamError, {.error = LogError(e)});
  }
}

QCoro::Task<> LocationManager::onConfigsChanged(SupabaseConfigs configs) {
  logInfo("Configs updated: " + loggedForm(configs));
  // From here to the wait on the cache nothing suspends, so on the UI thread no search can start
  // between the two replacements and see one old and one new client.
  m_liteClient =
      toClient(configs.lite(), PlaceDatabase::kSearchByNameLite,
               PlaceDatabase::kSearchByCoordinatesLite, configs.liteId(), m_timeouts.search);
  m_fullClient = toClient(configs.all(), PlaceDatabase::kSearchByName,
                          PlaceDatabase::kSearchByCoordinates, configs.allId(), m_timeouts.search);
  // The JSON and both ids are taken out before `configs` is moved into m_configs, because the
  // cache write and the last log line need them afterwards.
  const ordered_json stored = configs.toJson();
  const std::string liteId = configs.lite().id;
  const std::string allId = configs.all().id;
  m_configs = std::move(configs);
  // The manager may be destroyed during the write. The QPointer then reads null, and the coroutine
  // ends before it logs through the manager or emits its signal.
  QPointer<LocationManager> alive(this);
  co_await VellStorage::instance().setJson(kStorageKey, stored);
  if (!alive) co_return;
  logInfo("Clients updated: lite=" + liteId + ", all=" + allId);
  emit configsChanged();
}

QCoro::Task<bool> LocationManager::fetchConfigsOnce() {
  // A configuration from the cache counts as well: once init has applied one, this answers true
  // without asking the cloud.
  if (m_configs) co_return true;
  try {
    // A failure to switch the network off and on is only logged; the read below is tried anyway
    // and decides the answer.
    m_documents.disableNetwork();
    m_documents.enableNetwork();
  } catch (const std::exception& e) {
    logWarning(kNetworkCycleFailed, {.data = ordered_json{{"error", e.what()}}});
  }
  QPointer<LocationManager> alive(this);
  try {
    const DocumentSnapshot snapshot = co_await withTimeout(
        m_documents.get(kConfigsCollection, kConfigsDocument), m_timeouts.configRead);
    // Checked after the wait and again in the handler, since a read that fails or times out may
    // also come back after the manager is gone.
    if (!alive) co_return false;
    if (!snapshot.exists) co_return false;
    // Not awaited: the clients and m_configs are already replaced when the call returns, while the
    // cache write and configsChanged may come after this function has answered true. A document
    // that does not parse throws before that and ends as false.
    onConfigsChanged(SupabaseConfigs::fromJson(snapshot.data));
    co_return true;
  } catch (const std::exception& e) {
    if (alive) logWarning(kFetchFailed, {.data = ordered_json{{"error", e.what()}}});
  }
  co_return false;
}

QCoro::Task<PlaceSearchResult> LocationManager::search(QString query, int limit,
                                                       SearchSourceMode mode) {
  // The client of the moment: a configuration arriving meanwhile does not change it.
  GeoNamesClientPtr client = mode == SearchSourceMode::full ? m_fullClient : m_liteClient;
  const std::string label = std::string("[") + toLabel(mode) + "] ";
  logInfo(label + "Searching for " + quoted(query));
  QElapsedTimer stopwatch;
  stopwatch.start();
  auto result = co_await runSearch(client, client->searchByName(query, limit), m_timeouts.search,
                                   label + "Error fetching geonames");
  // Only locals and the static logger are used after the wait, so the search can finish even when
  // the manager is gone.
  VellLogger::stopwatch<LocationManager>(label + "Search for " + quoted(query) + " complete",
                                         stopwatch);
  co_return result;
}

QCoro::Task<PlaceSearchResult> LocationManager::searchByCoordinates(int limit, double latitude,
                                                                    double longitude) {
  // Takes the full client whatever mode name searches use; the lite client is given a coordinates
  // procedure too, but this path does not call it.
  GeoNamesClientPtr client = m_fullClient;
  const std::string point = coordinateText(latitude, longitude);
  logInfo("[Full] Searching for coordinates " + point);
  QElapsedTimer stopwatch;
  stopwatch.start();
  auto result =
      co_await runSearch(client, client->searchByCoordinates(limit, latitude, longitude),
                         m_timeouts.search, "[Full] Error fetching geonames for coordinates");
  VellLogger::stopwatch<LocationManager>("[Full] Search for coordinates " + point + " complete",
                                         stopwatch);
  co_return result;
}

void LocationManager::dispose() {
  // The listener's callbacks hold a plain `this`, so it has to be removed before the manager goes
  // away. The destructor calls dispose as well, so these steps run a second time after an explicit
  // call.
  m_registration.remove();
  cancelSubscriptions();
}

}  // namespace meridale
