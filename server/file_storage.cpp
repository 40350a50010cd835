/*
 * Keeps uploaded pictures as rows of one PostgreSQL table, keyed by path, and answers reads, link
 * downloads and removals from it. An upload passes the path and account checks, the size limit and
 * a look at its leading bytes before a transaction weighs it against the account's quota and
 * writes it. The metadata and token reads need a signed-in account, while a download needs just
 * the token that the upload generated. The table of picture types decides both what an upload may
 * be and which stored types are served under their own name.
 */
#include "server/file_storage.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/storage_rules.h"
#include "platform/file_store/file_store.h"
#include "server/pg_connection.h"
#include "server/pg_schema.h"

namespace meridale {

namespace {

constexpr const char* kFilesLockKey = "7305816003";

constexpr const char* kQuotaCode = "resource-exhausted";

FileStoreError missingObject(const std::string& path) {
  return FileStoreError("object-not-found", "No object at " + path);
}

// Does no bounds check: the caller must make sure that at + 4 bytes exist. The quint8 cast keeps a
// byte of 0x80 or more from being sign-extended over the higher bits. Bytes 36 04 00 00 give
// 0x0436, which is 1078.
quint32 littleEndian32(std::string_view bytes, size_t at) {
  quint32 value = 0;
  for (size_t i = 0; i < 4; ++i) value |= quint32(quint8(bytes[at + i])) << (8 * i);
  return value;
}

// "BM" alone starts many a text: a bitmap's file header also names one of the info header
// sizes its writers use, and pixels that start past both headers and inside the file.
bool isPlausibleBitmap(std::string_view bytes) {
  constexpr size_t kFileHeaderBytes = 14;
  constexpr quint32 kInfoHeaderSizes[] = {12, 40, 52, 56, 64, 108, 124};
  // The info header's size field ends at byte 18, so this one check covers both reads below.
  if (bytes.size() < kFileHeaderBytes + 4) return false;
  const quint32 infoSize = littleEndian32(bytes, kFileHeaderBytes);
  const quint32 pixelsAt = littleEndian32(bytes, 10);
  // With an info header of 40 bytes the pixels may start at byte 54 at the earliest, and at the
  // file's length at the latest.
  return std::find(std::begin(kInfoHeaderSizes), std::end(kInfoHeaderSizes), infoSize) !=
             std::end(kInfoHeaderSizes) &&
         pixelsAt >= kFileHeaderBytes + infoSize && pixelsAt <= bytes.size();
}

// The encodings the app's picture pipeline writes, each with the bytes its files start with
// (and, where those are short, a closer look at what follows).
struct PictureType {
  const char* contentType;
  // Lengths are given by hand in the table, so each must match its literal: a longer one would
  // read past it, a shorter one would weaken the match.
  std::string_view magic;
  // Null when the magic bytes are enough by themselves.
  bool (*plausible)(std::string_view) = nullptr;
};
// A content type may have several rows, one for each magic it can start with. A row added here
// also widens what servedContentType lets through.
constexpr PictureType kPictureTypes[] = {{"image/png", {"\x89PNG\r\n\x1a\n", 8}},
                                         {"image/jpeg", {"\xff\xd8\xff", 3}},
                                         {"image/gif", {"GIF87a", 6}},
                                         {"image/gif", {"GIF89a", 6}},
                                         {"image/bmp", {"BM", 2}, isPlausibleBitmap}};

// The stored type of a picture upload, from its declared type and its bytes; an upload
// that is no such picture, or whose bytes are another type, is refused.
std::string pictureTypeOf(const std::string& declared, const QByteArray& data) {
  // Parameters and case are dropped, so "Image/PNG; q=1" becomes "image/png", the spelling the
  // table uses and the one that gets stored.
  const std::string type =
      QByteArray::fromStdString(declared).split(';').front().trimmed().toLower().toStdString();
  const std::string_view bytes(data.constData(), data.size());
  // A mismatch moves on to the next row: a GIF89a file fails the first GIF row and passes the
  // second.
  for (const PictureType& picture : kPictureTypes)
    if (type == picture.contentType && bytes.starts_with(picture.magic) &&
        (!picture.plausible || picture.plausible(bytes)))
      return type;
  throw FileStoreError("invalid-argument", "Only PNG, JPEG, GIF and BMP pictures may be uploaded.");
}

}  // namespace

FileStorage::FileStorage(PgConnection& db, SchemaStep schema) : m_db(db) {
  if (schema == SchemaStep::ensure) ensureSchema(m_db);
}

void FileStorage::ensureSchema(PgConnection& db) {
  PgSchema::apply(db, kFilesLockKey, [](PgSchema& schema) {
    schema.unless(schema.hasTable("files"),
                  "CREATE TABLE files (path text PRIMARY KEY, owner text NOT NULL,"
                  " content_type text NOT NULL, custom_metadata text NOT NULL, data bytea NOT NULL,"
                  " download_token text NOT NULL)");
    schema.unless(schema.hasIndex("files_by_owner"),
                  "CREATE INDEX files_by_owner ON files (owner)");
  });
}

// Compares exactly, which suits the lower-case types put stores; any other spelling falls back to
// plain bytes.
std::string FileStorage::servedContentType(const std::string& stored) {
  for (const PictureType& picture : kPictureTypes)
    if (stored == picture.contentType) return stored;
  return "application/octet-stream";
}

void FileStorage::requireReadable(const std::optional<std::string>& uid, const std::string& path) {
  // Checked before the sign-in, so a bad path is reported as such even to a signed-out caller.
  if (!isSafeStoragePath(path)) throw FileStoreError("invalid-path", "Invalid path: " + path);
  if (!uid) throw FileStoreError("unauthorized", "Not signed in");
}

void FileStorage::requireWritable(const std::optional<std::string>& uid, const std::string& path) {
  // Also guarantees that uid holds a value, which put relies on when it dereferences it.
  requireReadable(uid, path);
  if (!canWriteStoragePath(uid, path))
    throw FileStoreError("unauthorized", "Writing " + path + " is not allowed");
}

void FileStorage::put(const std::optional<std::string>& uid, const std::string& path,
                      const QByteArray& data, const Metadata& metadata) {
  requireWritable(uid, path);
  if (data.size() > kMaxObjectBytes)
    throw FileStoreError("invalid-argument", "The object is larger than allowed.");
  const std::string contentType = pictureTypeOf(metadata.contentType, data);
  // Starts as an object, so an upload without custom metadata stores "{}" and not "null".
  nlohmann::ordered_json custom = nlohmann::ordered_json::object();
  for (const auto& [key, value] : metadata.customMetadata) custom[key] = value;
  // bytea's hex text form, so the bytes travel as a bound text parameter too.
  const std::string hex = "\\x" + data.toHex().toStdString();
  m_db.transaction([&] {
    // One upload of the account at a time, so two at once cannot both fit the last room.
    m_db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {*uid});
    // The object being replaced is left out, as its room is freed: an account with 1000 objects
    // can still overwrite one, but not add another. Without rows sum gives NULL, hence the
    // coalesce.
    const auto usage = m_db.exec(
        "SELECT count(*), coalesce(sum(length(data)), 0) FROM files WHERE owner = $1"
        " AND path <> $2",
        {*uid, path});
    // Filling the quota exactly is allowed: with 195 MiB stored, 5 MiB fits and one byte more is
    // refused.
    if (usage.integer(0, 0) >= kMaxObjectsPerAccount ||
        usage.integer(0, 1) + data.size() > kMaxBytesPerAccount)
      throw FileStoreError(kQuotaCode, "The account's storage is full.");
    // Replacing an object also replaces its token, so links made with the old one stop working.
    m_db.exec(
        "INSERT INTO files (path, owner, content_type, custom_metadata, data, download_token)"
        " VALUES ($1, $2, $3, $4, $5::bytea, $6) ON CONFLICT (path) DO UPDATE SET"
        " owner = excluded.owner, content_type = excluded.content_type,"
        " custom_metadata = excluded.custom_metadata, data = excluded.data,"
        " download_token = excluded.download_token",
        {path, *uid, contentType, custom.dump(), hex, AuthCrypto::randomToken().toStdString()});
  });
}

FileStorage::Metadata FileStorage::metadata(const std::optional<std::string>& uid,
                                            const std::string& path) {
  requireReadable(uid, path);
  const auto rows =
      m_db.exec("SELECT content_type, custom_metadata FROM files WHERE path = $1", {path});
  if (rows.rows() == 0) throw missingObject(path);
  Metadata metadata;
  metadata.contentType = rows.text(0, 0);
  // Parses without throwing: text that is not valid JSON yields a discarded value, which is no
  // object, and the custom metadata stays empty.
  const auto custom = nlohmann::ordered_json::parse(rows.text(0, 1), nullptr, false);
  if (custom.is_object())
    for (const auto& [key, value] : custom.items())
      if (value.is_string()) metadata.customMetadata[key] = value.get<std::string>();
  return metadata;
}

std::string FileStorage::downloadToken(const std::optional<std::string>& uid,
                                       const std::string& path) {
  requireReadable(uid, path);
  const auto rows = m_db.exec("SELECT download_token FROM files WHERE path = $1", {path});
  if (rows.rows() == 0) throw missingObject(path);
  return rows.text(0, 0);
}

std::optional<FileStorage::Object> FileStorage::download(const std::string& path,
                                                         const std::string& token) {
  // A bad path, a missing object and a wrong token all give the same empty result, so the caller
  // cannot tell them apart.
  if (!isSafeStoragePath(path) || token.empty()) return std::nullopt;
  const auto rows = m_db.exec(
      "SELECT encode(data, 'hex'), content_type, download_token FROM files WHERE path = $1",
      {path});
  if (rows.rows() == 0 ||
      !AuthCrypto::constantTimeEquals(QByteArray::fromStdString(rows.text(0, 2)),
                                      QByteArray::fromStdString(token)))
    return std::nullopt;
  return Object{QByteArray::fromHex(QByteArray::fromStdString(rows.text(0, 0))), rows.text(0, 1)};
}

void FileStorage::remove(const std::optional<std::string>& uid, const std::string& path) {
  requireWritable(uid, path);
  // RETURNING yields one row per deleted object, so no rows means nothing was there.
  if (m_db.exec("DELETE FROM files WHERE path = $1 RETURNING path", {path}).rows() == 0)
    throw missingObject(path);
}

int FileStorage::removeFolder(const std::optional<std::string>& uid, const std::string& folder) {
  // Writable as a whole exactly when an object right inside it would be.
  requireWritable(uid, folder + "/x");
  // A prefix compare, not LIKE: "_" and "%" are path characters.
  const std::string prefix = folder + "/";
  // The trailing slash keeps the match to whole folder names: "a/b" removes "a/b/c/d" but leaves
  // "a/bc".
  return m_db.exec("DELETE FROM files WHERE left(path, length($1)) = $1 RETURNING path", {prefix})
      .rows();
}

void FileStorage::removeAccountFiles(const std::string& uid) {
  // Makes no permission check and accepts finding nothing. The owner test also catches objects
  // outside the folder, the prefix test those inside it under another owner.
  m_db.exec("DELETE FROM files WHERE owner = $1 OR left(path, length($2)) = $2",
            {uid, "profilePictures/" + uid + "/"});
}

}  // namespace meridale
