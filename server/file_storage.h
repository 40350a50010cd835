#pragma once

#include <QByteArray>
#include <map>
#include <optional>
#include <string>
#include "server/pg_schema.h"

namespace meridale {

class PgConnection;

/// Stored objects in PostgreSQL: bytes, content type and custom metadata by path, with a
/// random download token per object (an address with it reads the object without signing
/// in, as a shared link does). Anyone signed in reads metadata and addresses; only the
/// owner of "profilePictures/<uid>/" writes there. Failures are `FileStoreError`s.
class FileStorage {
 public:
  /// The largest object, in bytes.
  static constexpr qsizetype kMaxObjectBytes = 10 * 1024 * 1024;
  /// What one account may store: objects, and their bytes together.
  static constexpr long long kMaxObjectsPerAccount = 1000;
  static constexpr long long kMaxBytesPerAccount = 200LL * 1024 * 1024;

  /// Creates the table when missing; throws `PgError`.
  explicit FileStorage(PgConnection& db, SchemaStep schema = SchemaStep::ensure);
  /// Creates what the catalogue shows missing of the table; throws `PgError`.
  static void ensureSchema(PgConnection& db);

  struct Metadata {
    std::string contentType;
    std::map<std::string, std::string> customMetadata;
  };
  struct Object {
    QByteArray data;
    std::string contentType;
  };

  /// The type a download is served as: a stored picture type, else bytes of no type (objects
  /// stored before uploads were checked may carry any type).
  static std::string servedContentType(const std::string& stored);

  /// Stores `data` at `path` as `uid`, replacing an object there and its token. Only a PNG,
  /// JPEG, GIF or BMP picture whose bytes match its declared type is taken ("invalid-argument"),
  /// within the account's quota ("resource-exhausted").
  void put(const std::optional<std::string>& uid, const std::string& path, const QByteArray& data,
           const Metadata& metadata);
  Metadata metadata(const std::optional<std::string>& uid, const std::string& path);
  /// The object's download token.
  std::string downloadToken(const std::optional<std::string>& uid, const std::string& path);
  /// The object when `token` is its download token; none otherwise.
  std::optional<Object> download(const std::string& path, const std::string& token);
  void remove(const std::optional<std::string>& uid, const std::string& path);
  /// Removes every object under `folder` (no trailing "/"), nested ones too, as `uid`, who
  /// must be allowed to write right inside it; the number removed (none is no failure).
  int removeFolder(const std::optional<std::string>& uid, const std::string& folder);

  /// Removes, inside the caller's transaction, every object account `uid` stored or that
  /// lies in its folder. Throws `PgError`.
  void removeAccountFiles(const std::string& uid);

 private:
  void requireReadable(const std::optional<std::string>& uid, const std::string& path);
  void requireWritable(const std::optional<std::string>& uid, const std::string& path);

  PgConnection& m_db;
};

}  // namespace meridale
