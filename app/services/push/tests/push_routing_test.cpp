/*
 * Checks the two decisions made before a push is acted on: whether its data can be read as a typed
 * payload, and whether it is meant for the current user. Both are table-driven, with each row run
 * under its own trace name. The recipient tests share the fixture's log, sign-in state and stored
 * last uid, so each row sets all three afresh before asking. The expected log texts and summaries
 * also pin down that reminder text stays out of them.
 */
#include <gtest/gtest.h>

#include "app/services/push/push_payload.h"
#include "app/services/push/push_recipient.h"
#include "app/services/push/tests/push_fixture.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

TEST(PushPayloadTest, ReadsTextOrObjectsAndRefusesTheRestInEachReadersWords) {
  const struct Case {
    const char* name;
    ordered_json data;
    std::optional<std::string> type;  // none: refused, or no entry when `absent`
    bool absent = false;
  } cases[] = {
      {"no entry", ordered_json::object(), std::nullopt, true},
      {"JSON text",
       {{"data", R"({"type":"reminder-cancel","reminderId":"r1"})"}},
       "reminder-cancel"},
      {"object", {{"data", {{"type", "promo"}, {"x", 1}}}}, "promo"},
      {"number", {{"data", 5}}, std::nullopt},
      {"text of an array", {{"data", "[1]"}}, std::nullopt},
      {"text that is no JSON", {{"data", R"({"title":"Secret plan)"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RemoteMessage message{.data = c.data};
    // A message without the entry is no error: the reader gets a null payload and can ignore it.
    if (c.absent) {
      EXPECT_EQ(readPushPayload(message, PushReader::foreground), nullptr);
      continue;
    }
    if (c.type) {
      EXPECT_EQ(readPushPayload(message, PushReader::background)->type(), *c.type);
      continue;
    }
    // Both readers refuse the same data, but each with its own wording, so every refused row runs
    // twice.
    for (const auto& [reader, words] :
         {std::pair{PushReader::foreground, "Invalid notification data format"},
          std::pair{PushReader::background, "Invalid data format"}}) {
      try {
        (void)readPushPayload(message, reader);
        // Reached only when the read did not throw.
        ADD_FAILURE() << "accepted";
      } catch (const PushPayloadError& error) {
        // The exact comparison also proves that nothing of the refused text, such as the title in
        // the last row, is carried into the error.
        EXPECT_STREQ(error.what(), words);
      }
    }
  }
  EXPECT_THROW((void)readPushPayload(RemoteMessage{.data = {{"data", {{"reminderId", "r1"}}}}},
                                     PushReader::foreground),
               std::invalid_argument)
      << "a payload needs its type";
}

TEST(PushPayloadTest, SummaryNamesTypeIdAndKeysButNoText) {
  const ordered_json summary =
      pushSummary(test::reminderPayload("r1", "ann", test::sampleReminder("r1", 1)));
  EXPECT_EQ(summary["type"], "reminder");
  EXPECT_EQ(summary["reminderId"], "r1");
  EXPECT_EQ(summary["keys"].size(), 7u);
  // These are the sample reminder's title and note; neither may reach a summary that goes to the
  // log.
  EXPECT_EQ(summary.dump().find("Call Ana"), std::string::npos);
  EXPECT_EQ(summary.dump().find("About lunch"), std::string::npos);
}

struct PushRecipientTest : ::testing::Test, test::PushFixture {};

// With an auth layer the signed-in user decides, and the stored last uid steps in when nobody is
// signed in. Without one, only the last uid counts: a push for ann is handled in the worker
// although bob is signed in.
TEST_F(PushRecipientTest, OnlyAPushNamingTheCurrentUserIsHandled) {
  Reminder annsReminder = test::sampleReminder("r1", 1);
  annsReminder.userId = "ann";
  const struct Case {
    const char* name;
    ordered_json payload;
    std::optional<std::string> signedIn;
    std::optional<std::string> lastUid;
    bool worker;  // no auth layer there
    bool handled;
  } cases[] = {
      {"for the signed-in user", test::cancelPayload("r1", "ann"), "ann", {}, false, true},
      {"for another user", test::cancelPayload("r1", "bob"), "ann", {}, false, false},
      {"naming nobody, signed in", test::cancelPayload("r1", {}), "ann", {}, false, false},
      {"naming nobody, signed out", test::cancelPayload("r1", {}), {}, "ann", false, false},
      {"user of the embedded reminder",
       test::reminderPayload("r1", {}, annsReminder),
       "ann",
       {},
       false,
       true},
      {"signed out, last user", test::cancelPayload("r1", "ann"), {}, "ann", false, true},
      {"worker, last user", test::cancelPayload("r1", "ann"), "bob", "ann", true, true},
      {"worker, no last user", test::cancelPayload("r1", "ann"), "ann", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    // Storage outlives a row, so a last uid left by an earlier one would change the outcome of the
    // next.
    test::runTask(VellStorage::instance().remove("last_uid"));
    if (c.lastUid) storeLastUid(*c.lastUid);
    auth.user.reset();
    if (c.signedIn) auth.user = AuthUser{.uid = *c.signedIn};
    const auto data = NotificationData::fromJson(c.payload);
    EXPECT_EQ(test::runTask(shouldHandlePush(*data, c.worker ? nullptr : &auth)), c.handled);
    EXPECT_EQ(logs.contains("Dropped a push addressed to a different user"), !c.handled);
  }
  // The log is cleared for each row, so this entry belongs to the last one: ann is signed in, but
  // the worker has no last uid and therefore reports null.
  EXPECT_EQ(logs.dataOf("Dropped a push addressed to a different user").value(0),
            R"({"type":"reminder-cancel","payloadUserId":"ann","currentUid":null})");
}

TEST_F(PushRecipientTest, UnreadableStorageCountsAsNobody) {
  // Without an auth layer storage is the only source of the uid, so closing it makes the lookup
  // fail; the push is then dropped and no exception escapes.
  VellStorage::close();
  const auto data = NotificationData::fromJson(test::cancelPayload("r1", "ann"));
  EXPECT_FALSE(test::runTask(shouldHandlePush(*data, nullptr)));
  EXPECT_TRUE(logs.contains("Could not resolve current uid for push routing"));
}

}  // namespace
}  // namespace meridale
