#pragma once

#include <optional>
#include <string>

namespace meridale {

/// True when every segment of `path` is non-empty, not "." or "..", and only holds
/// [A-Za-z0-9._%-], and it does not name a metadata sidecar (".metadata.json").
bool isSafeStoragePath(const std::string& path);

/// Whether `uid` may write or delete the object at `path`: only below
/// "profilePictures/<uid>/". Anyone signed in may read.
bool canWriteStoragePath(const std::optional<std::string>& uid, const std::string& path);

}  // namespace meridale
