#pragma once

#include <QCoro/QCoroTask>

namespace meridale::stand_in {

/// Stands in for the place-search manager until it lands: the backend configurations are
/// unknown unless a test says otherwise.
class LocationManager {
 public:
  explicit LocationManager(bool configurationsKnown = false)
      : m_configurationsKnown(configurationsKnown) {}
  QCoro::Task<> init() { co_return; }
  /// Whether backend configurations are held, from the cache or the cloud.
  bool hasServerConfigs() const { return m_configurationsKnown; }
  QCoro::Task<> dispose() { co_return; }

 private:
  bool m_configurationsKnown;
};

}  // namespace meridale::stand_in
