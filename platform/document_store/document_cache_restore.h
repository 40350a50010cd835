#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace meridale {

/// What `restoreServerFromClientCache` wrote back.
struct RestoredDocuments {
  /// The user whose cache it was.
  std::string uid;
  /// The documents written back, and how many of them are entities other than the user's own.
  int documents = 0;
  int entities = 0;
  /// The copy of the client file kept from before.
  QString clientCopy;
};

/// When the server file at `serverPath` is missing, empty or holds no one's documents (public
/// reference data aside), and the client file at `clientPath` caches documents of a user for
/// whom `accountExists`, writes those documents back into the server file past the access
/// rules: they are that user's own data, not a copy of some other server's. The client file is
/// first copied beside itself as "<clientPath>.before-restore". None when there is nothing to
/// restore; throws DocumentStoreError ("unavailable") when a file cannot be read or written.
std::optional<RestoredDocuments> restoreServerFromClientCache(
    const QString& serverPath, const QString& clientPath,
    const std::function<bool(const std::string& uid)>& accountExists);

}  // namespace meridale
