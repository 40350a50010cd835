#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "packages/core/geo_name_model.h"

namespace meridale {

/// How long a place search may take before it is given up.
inline constexpr std::chrono::milliseconds kPlaceSearchTimeout{5000};

/// Why a place search failed, so a view can tell "nothing found" from "try again".
class PlaceSearchError : public std::runtime_error {
 public:
  enum class Kind {
    /// The backend could not be reached.
    offline,
    /// The backend did not answer in time.
    timeout,
    /// The backend or its address refused the request (bad address, status, procedure).
    refused,
    /// The answer was no list of rows.
    badAnswer,
  };

  PlaceSearchError(Kind kind, const std::string& message)
      : std::runtime_error(message), m_kind(kind) {}
  Kind kind() const { return m_kind; }

 private:
  Kind m_kind;
};

/// "offline", "timeout", "refused" or "badAnswer".
const char* toName(PlaceSearchError::Kind kind);

/// A place-search client for one backend and one pair of procedures. Calls run on the UI
/// thread's event loop; each keeps its client alive until it ends, so replacing a client does
/// not cut a running search short.
class GeoNamesClient : public std::enable_shared_from_this<GeoNamesClient> {
 public:
  virtual ~GeoNamesClient() = default;

  /// Places matching `query` (sent trimmed and in lower case), at most `limit`, in the
  /// backend's order. Fails with PlaceSearchError.
  virtual QCoro::Task<std::vector<GeoNameModel>> searchByName(QString query, int limit) = 0;

  /// Places near the point, at most `limit`, in the backend's order. Fails with
  /// PlaceSearchError.
  virtual QCoro::Task<std::vector<GeoNameModel>> searchByCoordinates(int limit, double latitude,
                                                                     double longitude) = 0;

 protected:
  /// The places of a procedure's answer, which must be a JSON array; a row that does not read
  /// is logged and left out. Throws PlaceSearchError (badAnswer) for anything but an array.
  static std::vector<GeoNameModel> readRows(const nlohmann::ordered_json& answer,
                                            const std::string& tag);
};

/// "latitude, longitude" in the shortest form that reads back, as log lines show a point.
std::string coordinateText(double latitude, double longitude);

using GeoNamesClientPtr = std::shared_ptr<GeoNamesClient>;

}  // namespace meridale
