/*
 * Answers place searches from a local table without blocking the thread that asks. Both searches
 * build a procedure's named arguments and hand them to `call`, which runs the procedure on a
 * one-thread pool. The job posts its JSON answer or its failure to the event loop of the thread
 * that m_context lives in, where the waiting coroutine resumes and reads the rows.
 */
#include "app/services/place_search/local_geo_names_client.h"

#include <mutex>
#include <stdexcept>

#include "packages/tamsel/completer.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/place_search/place_database.h"

namespace meridale {

using nlohmann::ordered_json;
using Kind = PlaceSearchError::Kind;

// The table and where it lies; touched only by the pool's one thread.
struct LocalGeoNamesClient::Worker {
  QString path;
  std::unique_ptr<PlaceDatabase> database;

  const PlaceDatabase& open() {
    // `database` is set only after the table has opened, so a call that follows a failed opening
    // tries again.
    if (!database)
      database =
          std::make_unique<PlaceDatabase>(path.isEmpty() ? PlaceDatabase::defaultPath() : path);
    return *database;
  }
};

LocalGeoNamesClient::LocalGeoNamesClient(std::string nameProcedure,
                                         std::string coordinatesProcedure,
                                         std::optional<std::string> configId, QString databasePath)
    : m_nameProcedure(std::move(nameProcedure)),
      m_coordinatesProcedure(std::move(coordinatesProcedure)),
      m_configId(std::move(configId)),
      m_worker(std::make_shared<Worker>(Worker{std::move(databasePath), nullptr})) {
  // One thread: the table's connection is never used by two threads at once.
  m_pool.setMaxThreadCount(1);
}

// Jobs post through a plain pointer to m_context, so they must end before the members are
// destroyed.
LocalGeoNamesClient::~LocalGeoNamesClient() { m_pool.waitForDone(); }

std::string LocalGeoNamesClient::tag() const {
  return m_configId ? "[" + *m_configId + "] " : std::string();
}

QCoro::Task<std::vector<GeoNameModel>> LocalGeoNamesClient::searchByName(QString query, int limit) {
  const std::string text = query.trimmed().toLower().toStdString();
  VellLogger::debug<LocalGeoNamesClient>(tag() + "Calling Supabase function " + m_nameProcedure +
                                         " with query: " + text);
  return call(m_nameProcedure, {{"search_text", text}, {"max_results", limit}});
}

QCoro::Task<std::vector<GeoNameModel>> LocalGeoNamesClient::searchByCoordinates(int limit,
                                                                                double latitude,
                                                                                double longitude) {
  VellLogger::debug<LocalGeoNamesClient>(tag() + "Calling Supabase function " +
                                         m_coordinatesProcedure +
                                         " with coords: " + coordinateText(latitude, longitude));
  return call(m_coordinatesProcedure,
              {{"lat", latitude}, {"lon", longitude}, {"limit_count", limit}});
}

QCoro::Task<std::vector<GeoNameModel>> LocalGeoNamesClient::call(std::string procedure,
                                                                 ordered_json arguments) {
  // Kept in the coroutine until the answer is read, so the client, its pool and m_context outlive
  // the job. The client must be owned by a shared_ptr, or shared_from_this throws.
  const auto self = shared_from_this();
  Completer<ordered_json> completer;
  QObject* context = &m_context;
  m_pool.start([worker = m_worker, context, completer, procedure = std::move(procedure),
                arguments = std::move(arguments)]() mutable {
    // An exception must not leave a pool job, so a failure travels as a pointer to the waiting
    // coroutine.
    std::exception_ptr failure;
    ordered_json answer;
    try {
      answer = worker->open().call(procedure, arguments);
    } catch (const std::invalid_argument& e) {
      // std::invalid_argument is itself a std::exception, so its handler has to come first, or a
      // refused call would be reported as offline.
      failure = std::make_exception_ptr(PlaceSearchError(Kind::refused, e.what()));
    } catch (const std::exception& e) {
      failure = std::make_exception_ptr(PlaceSearchError(Kind::offline, e.what()));
    }
    // The completer belongs to the asking thread: finish it there.
    QMetaObject::invokeMethod(
        context,
        [completer, failure, answer = std::move(answer)]() mutable {
          if (failure) {
            completer.completeError(failure);
          } else {
            completer.complete(std::move(answer));
          }
        },
        Qt::QueuedConnection);
  });
  // A failure of the job is thrown here as a PlaceSearchError; readRows can still add badAnswer.
  const ordered_json answer = co_await completer.future();
  co_return readRows(answer, tag());
}

}  // namespace meridale
