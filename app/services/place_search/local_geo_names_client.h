#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <string>

#include "app/services/place_search/geo_names_client.h"

namespace meridale {

/// A place-search client over the embedded place table: each call runs the procedure on a
/// worker thread of its own (the table is opened there on first use) and the answer is posted
/// back to the thread that asked.
class LocalGeoNamesClient : public GeoNamesClient {
 public:
  /// `databasePath` empty means the default place table.
  LocalGeoNamesClient(std::string nameProcedure, std::string coordinatesProcedure,
                      std::optional<std::string> configId = std::nullopt,
                      QString databasePath = {});
  ~LocalGeoNamesClient() override;

  QCoro::Task<std::vector<GeoNameModel>> searchByName(QString query, int limit) override;
  QCoro::Task<std::vector<GeoNameModel>> searchByCoordinates(int limit, double latitude,
                                                             double longitude) override;

  const std::string& nameProcedure() const { return m_nameProcedure; }
  const std::string& coordinatesProcedure() const { return m_coordinatesProcedure; }

 private:
  struct Worker;
  QCoro::Task<std::vector<GeoNameModel>> call(std::string procedure,
                                              nlohmann::ordered_json arguments);
  std::string tag() const;

  std::string m_nameProcedure;
  std::string m_coordinatesProcedure;
  std::optional<std::string> m_configId;
  std::shared_ptr<Worker> m_worker;
  QThreadPool m_pool;
  QObject m_context;
};

}  // namespace meridale
