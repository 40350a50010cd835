#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

#include "app/services/place_search/geo_names_client.h"
#include "packages/core/supabase_configs.h"
#include "packages/tamsel/stream_subscription_mixin.h"
#include "packages/vell_logger/vell_logger_mixin.h"
#include "platform/document_store/document_store.h"

namespace meridale {

/// Which data set a name search uses; each has the label of its log lines.
enum class SearchSourceMode { lite, full };

/// "Lite" or "Full".
const char* toLabel(SearchSourceMode mode);

/// What a search found, and why it found nothing when it failed.
struct PlaceSearchResult {
  std::vector<GeoNameModel> places;
  /// Set when the search failed; `places` is then empty.
  std::optional<PlaceSearchError::Kind> error;
};

/// The app's place-search service: a lite and a full client, replaced together whenever a
/// backend configuration arrives, from the local cache under "database_configs" first and then
/// live from the cloud document "configs"/"database". Lives on the UI thread.
class LocationManager : public QObject,
                        public StreamSubscriptionMixin,
                        public VellLoggerMixin<LocationManager> {
  Q_OBJECT

 public:
  static constexpr const char* kStorageKey = "database_configs";
  static constexpr const char* kConfigsCollection = "configs";
  static constexpr const char* kConfigsDocument = "database";

  /// How long a search and the read of the cloud configuration may take.
  struct Timeouts {
    std::chrono::milliseconds search = kPlaceSearchTimeout;
    std::chrono::milliseconds configRead{10000};
  };

  /// Both clients start as the built-in backend with the full procedures; no configuration is
  /// known. `documents` must outlive the manager.
  explicit LocationManager(DocumentStore& documents, QObject* parent = nullptr);
  LocationManager(DocumentStore& documents, Timeouts timeouts, QObject* parent = nullptr);
  ~LocationManager() override;

  /// Applies the cached configuration (a bad one is logged and ignored), then listens to the
  /// cloud document. Needs this thread's VellStorage.
  QCoro::Task<> init();

  /// Makes `configs` the configuration and both clients its backends at once, stores it, then
  /// emits configsChanged.
  QCoro::Task<> onConfigsChanged(SupabaseConfigs configs);

  /// Whether configurations are known afterwards: true at once when they are, else after
  /// reading the cloud document (false when it is missing or cannot be read).
  QCoro::Task<bool> fetchConfigsOnce();

  /// Searches by name with the mode's client. Never fails: a failure gives no places and its
  /// kind.
  QCoro::Task<PlaceSearchResult> search(QString query, int limit, SearchSourceMode mode);

  /// Searches near the point with the full client; never fails, like `search`.
  QCoro::Task<PlaceSearchResult> searchByCoordinates(int limit, double latitude, double longitude);

  /// Ends the cloud subscription; the manager stays usable for searches.
  void dispose();

  /// The configuration known so far, absent until one was applied.
  const std::optional<SupabaseConfigs>& configs() const { return m_configs; }
  /// The cloud server's certificate this computer refused at the last attempt, if any.
  std::optional<UntrustedCertificate> untrustedServer() const {
    return m_documents.untrustedServer();
  }
  const GeoNamesClientPtr& liteClient() const { return m_liteClient; }
  const GeoNamesClientPtr& fullClient() const { return m_fullClient; }

 signals:
  /// A configuration was applied and stored.
  void configsChanged();

 private:
  void onSnapshot(const DocumentSnapshot& snapshot);

  DocumentStore& m_documents;
  Timeouts m_timeouts;
  std::optional<SupabaseConfigs> m_configs;
  GeoNamesClientPtr m_liteClient;
  GeoNamesClientPtr m_fullClient;
  ListenerRegistration m_registration;
};

}  // namespace meridale
