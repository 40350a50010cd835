#pragma once

#include <QNetworkAccessManager>
#include <memory>
#include <optional>
#include <string>

#include "app/services/place_search/geo_names_client.h"
#include "packages/vell_logger/vell_logger_mixin.h"

namespace meridale {

/// A place-search client over a backend's REST interface: GET
/// "{url}/rest/v1/rpc/<procedure>?…" for names, POST with a JSON body for coordinates, both with
/// the anonymous key in "apikey" and "Authorization: Bearer". Only https addresses are used
/// (http only on loopback) and redirects are not followed. A request that outlives
/// `requestTimeout` is aborted. Here it serves every configured address but the built-in local
/// search; any backend with that interface answers it.
class SupabaseGeoNamesClient : public GeoNamesClient,
                               public VellLoggerMixin<SupabaseGeoNamesClient> {
 public:
  SupabaseGeoNamesClient(std::string url, std::string anonKey, std::string nameProcedure,
                         std::string coordinatesProcedure,
                         std::optional<std::string> configId = std::nullopt,
                         std::chrono::milliseconds requestTimeout = kPlaceSearchTimeout);

  QCoro::Task<std::vector<GeoNameModel>> searchByName(QString query, int limit) override;
  QCoro::Task<std::vector<GeoNameModel>> searchByCoordinates(int limit, double latitude,
                                                             double longitude) override;

  const std::string& nameProcedure() const { return m_nameProcedure; }
  const std::string& coordinatesProcedure() const { return m_coordinatesProcedure; }
  const std::optional<std::string>& configId() const { return m_configId; }

 private:
  std::string tag() const;
  /// The procedure's address, or none when the backend address may not be used.
  std::optional<QUrl> procedureUrl(const std::string& procedure) const;
  QNetworkRequest request(const QUrl& url) const;
  QCoro::Task<nlohmann::ordered_json> send(QNetworkReply* reply);

  std::string m_url;
  std::string m_anonKey;
  std::string m_nameProcedure;
  std::string m_coordinatesProcedure;
  std::optional<std::string> m_configId;
  std::chrono::milliseconds m_requestTimeout;
  std::unique_ptr<QNetworkAccessManager> m_network;
};

}  // namespace meridale
