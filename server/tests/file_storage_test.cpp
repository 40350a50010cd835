#include <gtest/gtest.h>

#include <functional>

#include "platform/file_store/file_store.h"
#include "server/file_storage.h"
#include "server/pg_connection.h"
#include "server/tests/postgres_fixture.h"

namespace meridale {
namespace {

// The start of a PNG file: what the upload check looks at.
const QByteArray kSmallPng("\x89PNG\r\n\x1a\n\0\1\2", 11);

std::string fileErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const FileStoreError& error) {
    return error.code();
  }
  return "";
}

class FileStorageTest : public testing::Test {
 protected:
  // `count` objects of `bytes` each in `uid`'s folder, made in the database at once rather
  // than uploaded one by one.
  void fill(const std::string& uid, int count, long long bytes) {
    db.exec(
        "INSERT INTO files (path, owner, content_type, custom_metadata, data, download_token)"
        " SELECT 'profilePictures/' || $1 || '/filled-' || g, $1, 'image/png', '{}',"
        " decode(repeat('00', $2::int), 'hex'), md5(g::text) FROM generate_series(1, $3::int) g",
        {uid, std::to_string(bytes), std::to_string(count)});
  }
  std::string put(const std::string& uid, const std::string& name,
                  const QByteArray& data = kSmallPng) {
    return fileErrorOf([&] {
      files.put(uid, "profilePictures/" + uid + "/" + name, data, {.contentType = "image/png"});
    });
  }

  PgConnection db{PostgresFixture::instance().createDatabase()};
  FileStorage files{db};
};

TEST_F(FileStorageTest, AnAccountStoresAtMostItsQuotaOfObjects) {
  fill("u1", int(FileStorage::kMaxObjectsPerAccount) - 1, 16);
  EXPECT_EQ(put("u1", "last"), "");
  EXPECT_EQ(put("u1", "one-more"), "resource-exhausted");
  // Replacing an object takes no further room; another account has its own quota.
  EXPECT_EQ(put("u1", "last"), "");
  EXPECT_EQ(put("u2", "first"), "");
  // Room made by a removal is room again.
  files.remove("u1", "profilePictures/u1/last");
  EXPECT_EQ(put("u1", "one-more"), "");
}

TEST_F(FileStorageTest, AnAccountStoresAtMostItsQuotaOfBytes) {
  // 19 objects of 10 MiB, so 10 MiB is left (compressed by the database, they take little).
  const long long object = FileStorage::kMaxObjectBytes;
  fill("u1", int(FileStorage::kMaxBytesPerAccount / object) - 1, object);
  QByteArray fits = kSmallPng;
  fits.append(QByteArray(int(object) - kSmallPng.size(), '\0'));
  EXPECT_EQ(put("u1", "fits", fits), "");
  EXPECT_EQ(put("u1", "past", kSmallPng), "resource-exhausted");
  // The object replaced no longer counts: the same path takes a smaller one.
  EXPECT_EQ(put("u1", "fits", kSmallPng), "");
  EXPECT_EQ(put("u1", "past", kSmallPng), "");
  EXPECT_EQ(put("u2", "first", fits), "");
}

}  // namespace
}  // namespace meridale
