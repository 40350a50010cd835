/*
 * Runs the server binary's publish-changelog command as a process of its own and checks what it
 * leaves in the database. Each test writes records to a file, hands its path to the command and
 * looks at the exit code. The documents are then read back through DocumentStorage, so test and
 * command meet only in the file, the output and the database.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "server/document_storage.h"
#include "server/pg_connection.h"
#include "server/tests/postgres_fixture.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

class PublishChangelogTest : public testing::Test {
 protected:
  // Runs `meridale-cloud --database URL publish-changelog FILE` with `record` in FILE.
  int publish(const QByteArray& record) {
    const QString path = m_folder.filePath("changelog.json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(record);
    // Closing flushes what QFile still buffers; the command opens the file by its path and would
    // miss those bytes.
    file.close();
    QProcess process;
    process.start(MERIDALE_CLOUD_SERVER_BINARY,
                  {"--database", QString::fromStdString(m_databaseUrl), "publish-changelog", path});
    EXPECT_TRUE(process.waitForFinished(60000));
    m_output = process.readAllStandardOutput() + process.readAllStandardError();
    return process.exitCode();
  }

  std::vector<DocumentStorage::QueryRow> changelogs() {
    PgConnection db(m_databaseUrl);
    DocumentStorage storage(db);
    // Any signed-in user reads the collection; nobody writes it.
    return storage.query("u1", DocumentQuery("changelogs").orderedBy("date", true)).docs;
  }

  QTemporaryDir m_folder;
  // GoogleTest builds a new fixture object for each test, so this initializer runs again for each.
  std::string m_databaseUrl = PostgresFixture::instance().createDatabase();
  QByteArray m_output;
};

TEST_F(PublishChangelogTest, PublishesTheRecordAsItsVersionsDocumentAndReplacesIt) {
  ASSERT_EQ(publish(R"({"date": 1700000000000, "version": "1.0.0", "body": "- First"})"), 0)
      << m_output.toStdString();
  ASSERT_EQ(publish(R"({"date": 1800000000000, "version": "1.1.0", "body": "- Second"})"), 0);
  ASSERT_EQ(publish(R"({"date": 1800000000000, "version": "1.1.0", "body": "- Fixed"})"), 0);
  // Three publishes leave two documents, as the last two share version 1.1.0. The dates sort
  // descending, so 1800000000000 comes first.
  const auto docs = changelogs();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].id, "1.1.0");
  EXPECT_EQ(docs[0].data,
            (ordered_json{{"date", 1800000000000}, {"version", "1.1.0"}, {"body", "- Fixed"}}));
  EXPECT_EQ(docs[1].id, "1.0.0");
}

TEST_F(PublishChangelogTest, RefusesWhatIsNoChangelogRecord) {
  // The second record has no date and the last one parses but is a list.
  for (const char* record : {"not json", R"({"version": "1.0.0", "body": "x"})",
                             R"({"date": 1, "version": "", "body": "x"})",
                             R"({"date": 1, "version": "a/b", "body": "x"})", "[]"}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(publish(record), 1);
    EXPECT_TRUE(m_output.startsWith("meridale-cloud: ")) << m_output.toStdString();
  }
  EXPECT_TRUE(changelogs().empty());
}

}  // namespace
}  // namespace meridale
