/*
 * Drives the analytics sink through its public calls and checks what reaches disk and memory. Each
 * test points it at a file in its own temporary folder, turns collection on, logs an event and
 * reads the file back with linesOf. Collection starts off, so an event logged before that switch
 * leaves no line.
 */
#include "platform/analytics/embedded_analytics.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/run_task.h"

namespace meridale {
namespace {

using test::runTask;
using Json = nlohmann::ordered_json;

// A file that cannot be opened gives an empty list, the same as an empty file. Skipping empty
// parts drops the piece after a closing line break, so one finished line counts as one.
QStringList linesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(EmbeddedAnalytics, WritesOneLinePerEventWithDefaultsAndUser) {
  QTemporaryDir dir;
  // The folder "a" does not exist yet, so the sink has to create it.
  const QString path = dir.path() + "/a/analytics.jsonl";
  EmbeddedAnalytics analytics({.filePath = path, .nowMs = [] { return 5; }});
  runTask(analytics.logEvent("dropped", {}));  // collection is off at first
  runTask(analytics.setAnalyticsCollectionEnabled(true));
  runTask(analytics.setDefaultEventParameters({{"platform", "linux"}}));
  runTask(analytics.setUserId("u1"));
  runTask(analytics.logEvent("login", {{"method", "password"}}));

  const QStringList lines = linesOf(path);
  ASSERT_EQ(lines.size(), 1);
  // Ordered JSON also compares the order of keys, so the defaults must come before the event's own
  // parameters.
  EXPECT_EQ(Json::parse(lines[0].toStdString()),
            Json::parse(R"({"time":5,"name":"login","user_id":"u1",
                            "params":{"platform":"linux","method":"password"}})"));
  ASSERT_EQ(analytics.events().size(), 1u);
}

TEST(EmbeddedAnalytics, RotatesAtOneMegabyte) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/analytics.jsonl";
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Exactly the limit, 1,048,576 bytes, so the boundary value itself must rotate.
    file.write(QByteArray(EmbeddedAnalytics::kRotateBytes, 'x'));
  }
  EmbeddedAnalytics analytics({.filePath = path});
  runTask(analytics.setAnalyticsCollectionEnabled(true));
  runTask(analytics.logEvent("after", {}));
  EXPECT_EQ(QFile(path + ".1").size(), EmbeddedAnalytics::kRotateBytes);
  ASSERT_EQ(linesOf(path).size(), 1);
  EXPECT_TRUE(linesOf(path)[0].contains("\"after\""));
}

TEST(EmbeddedAnalytics, ResetForgetsTheUserAndEveryEventOnDiskAndInMemory) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/analytics.jsonl";
  EmbeddedAnalytics analytics({.filePath = path});
  runTask(analytics.setAnalyticsCollectionEnabled(true));
  runTask(analytics.setUserId("u1"));
  runTask(analytics.logEvent("search", {{"search_term", "lisbon"}}));
  {
    // One event is far from the limit, so the rotated part is written by hand.
    QFile older(path + ".1");
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write(R"({"name":"screen_view","user_id":"u1"})");
  }

  runTask(analytics.resetAnalyticsData());
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(QFile::exists(path + ".1"));
  EXPECT_TRUE(analytics.events().empty());
  EXPECT_EQ(analytics.userId(), std::nullopt);
  // Later events belong to nobody until someone signs in.
  runTask(analytics.logEvent("signed_out", {}));
  ASSERT_EQ(linesOf(path).size(), 1);
  EXPECT_FALSE(linesOf(path)[0].contains("u1"));
}

}  // namespace
}  // namespace meridale
