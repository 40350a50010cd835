/*
 * Decides from the path text alone, without touching a store, which objects may be named and who
 * may write them. The write rule applies the path check first, so a ".." segment cannot lead out
 * of the user's folder.
 */
#include "platform/cloud_rules/storage_rules.h"

#include <cctype>
#include <vector>

namespace meridale {

namespace {

constexpr std::string_view kSidecarSuffix = ".metadata.json";
constexpr const char* kProfilePictures = "profilePictures";

// Keeps empty segments: "a//b" gives "a", "" and "b", so isSafeStoragePath can refuse doubled,
// leading and trailing slashes.
std::vector<std::string> storageSegments(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    segments.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return segments;
}

}  // namespace

bool isSafeStoragePath(const std::string& path) {
  if (path.empty()) return false;
  for (const auto& segment : storageSegments(path)) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (const unsigned char c : segment) {
      const bool ok = c < 0x80 && (std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '%');
      if (!ok) return false;
    }
  }
  // Sidecars are the embedded store's own.
  return !(path.size() >= kSidecarSuffix.size() &&
           path.compare(path.size() - kSidecarSuffix.size(), kSidecarSuffix.size(),
                        kSidecarSuffix) == 0);
}

bool canWriteStoragePath(const std::optional<std::string>& uid, const std::string& path) {
  if (!uid || uid->empty() || !isSafeStoragePath(path)) return false;
  const auto segments = storageSegments(path);
  // Needs at least three segments: u1 may write "profilePictures/u1/a.png", but not
  // "profilePictures/u1" itself.
  return segments.size() >= 3 && segments[0] == kProfilePictures && segments[1] == *uid;
}

}  // namespace meridale
