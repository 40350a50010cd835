/*
 * Tests the usage counters, the triggers on them and the rating prompt, from the stored JSON text
 * up to the calls a fake review receives. The stores are real ones on a file in a temporary
 * directory, and coroutines run through runTask. Recorder, VellStorage and analytics are
 * process-wide, so whoever sets one up here also takes it down. The callback delay runs on
 * VirtualDelays, and the prompt cases that reach the time check pass their own nowMs.
 */
#include "app/services/usage/events_recorder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

#include "app/services/stats/stat_service.h"
#include "app/services/usage/event_trigger.h"
#include "app/services/usage/rating_prompt.h"
#include "packages/tamsel/errors.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/analytics/embedded_analytics.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;
using test::failureOf;
using test::runTask;
using test::whatOf;
namespace ev = usage_events;

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Delayed calls on virtual time: nothing runs until the test moves the clock.
class VirtualDelays {
 public:
  // The returned function captures this, so the object must outlive each registration that may
  // still schedule through it.
  DelayedCall delayedCall() {
    return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
      // Keyed by due time: the 3 s of evaluate arrive as 3000 ms, so a call made at 3000 is due at
      // 6000. Calls due at the same time keep the order in which they were added.
      m_pending.emplace(m_nowMs + delay.count(), std::move(callback));
    };
  }
  void advanceBy(qint64 ms) {
    const qint64 end = m_nowMs + ms;
    while (!m_pending.empty() && m_pending.begin()->first <= end) {
      // Taken out of the map before it runs, so a callback may schedule further calls; one that
      // falls due before `end` still runs in this loop.
      auto next = m_pending.extract(m_pending.begin());
      // The clock stands at the due time while the callback runs, so a delay it asks for counts
      // from there and not from `end`.
      m_nowMs = next.key();
      next.mapped()();
    }
    m_nowMs = end;
  }
  size_t pending() const { return m_pending.size(); }

 private:
  qint64 m_nowMs = 0;
  std::multimap<qint64, std::function<void()>> m_pending;
};

// Gives each test an empty store in a directory of its own and a fresh recorder whose first
// notification is still unspent.
class EventsRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_store = std::make_shared<PreferencesStore>(m_dir.path() + "/preferences.json");
    m_recorder = runTask(EventsRecorder::init(m_store));
  }
  // Also runs after a test that reset the recorder itself; a reset without an instance does
  // nothing and returns true.
  void TearDown() override { runTask(EventsRecorder::reset()); }

  void record(const char* name, int times = 1) {
    // ASSERT_TRUE leaves this helper only, not the test that called it, but the test is still
    // marked as failed.
    for (int i = 0; i < times; ++i) ASSERT_TRUE(runTask(m_recorder->recordEvent(name)));
  }
  qint64 count(const char* name) {
    const auto found = runTask(m_recorder->getRecordFor(name));
    return found ? found->count : 0;
  }
  // Writes straight to the store, past the recorder, so a test can plant text that saveRecord
  // would not produce, and no notification is spent.
  void storeRaw(const char* name, const char* json) {
    m_store->setValue(QString(EventsRecorder::kKeyPrefix) + name, QString(json));
  }
  // The exact stored text, or an empty string when the key is absent.
  QString raw(const char* name) {
    const auto value = m_store->value(QString(EventsRecorder::kKeyPrefix) + name);
    return value ? std::get<QString>(*value) : QString();
  }

  // Declared before the store, so it is destroyed after it.
  QTemporaryDir m_dir;
  std::shared_ptr<PreferencesStore> m_store;
  // Owned by the recorder's static slot and not by the fixture: after reset() it dangles until the
  // result of a new init is assigned.
  EventsRecorder* m_recorder = nullptr;
};

TEST_F(EventsRecorderTest, TheFirstSaveAfterCreationNotifiesNobody) {
  int heard = 0;
  // Added before the first save, so that the silence below comes from the skipped notification and
  // not from a missing listener.
  m_recorder->addListener([&] { ++heard; });
  record(ev::kAppOpened);
  EXPECT_EQ(heard, 0);
  // Compares the whole text and so fixes the field order too; ordered_json keeps the order of
  // insertion.
  EXPECT_EQ(raw(ev::kAppOpened), R"({"name":"event_app_opened","count":1,"extra":{}})");
  record(ev::kAppOpened);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(count(ev::kAppOpened), 2);
  // init while one exists hands back the same recorder.
  EXPECT_EQ(runTask(EventsRecorder::init(m_store)), m_recorder);
}

// Pins what the reader accepts: a count of 2.0 reads as 2, a missing count as 0, and a missing or
// null extra as none.
TEST_F(EventsRecorderTest, StoredRecordsReadAsTheyWereWritten) {
  storeRaw("float", R"({"name":"float","count":2.0,"extra":{"k":1}})");
  storeRaw("old", R"({"name":"old","count":4})");
  storeRaw("countless", R"({"name":"countless","extra":null})");
  EXPECT_EQ(runTask(m_recorder->getRecordFor("float")), (EventRecord{"float", 2, Json{{"k", 1}}}));
  EXPECT_EQ(runTask(m_recorder->getRecordFor("old")), (EventRecord{"old", 4, std::nullopt}));
  EXPECT_EQ(runTask(m_recorder->getRecordFor("countless")),
            (EventRecord{"countless", 0, std::nullopt}));
  EXPECT_EQ(runTask(m_recorder->getRecordFor("never")), std::nullopt);

  // Recording rewrites the whole record: 4 becomes 5 and gains an empty extra, while 2.0 becomes
  // the integer 3 and keeps its "k".
  ASSERT_TRUE(runTask(m_recorder->recordEvent("old")));
  EXPECT_EQ(raw("old"), R"({"name":"old","count":5,"extra":{}})");
  ASSERT_TRUE(runTask(m_recorder->recordEvent("float")));
  EXPECT_EQ(raw("float"), R"({"name":"float","count":3,"extra":{"k":1}})");
}

TEST_F(EventsRecorderTest, AnUnreadableRecordFailsTheRecording) {
  // In turn: text that is not JSON, a number as name, an array as extra, a text as count, and a
  // count too large for qint64.
  for (const char* json : {"not json", R"({"name":7,"count":1})", R"({"name":"x","extra":[1]})",
                           R"({"name":"x","count":"many"})", R"({"name":"x","count":1e300})"}) {
    SCOPED_TRACE(json);
    storeRaw("bad", json);
    EXPECT_TRUE(failureOf(m_recorder->recordEvent("bad")));
    EXPECT_EQ(raw("bad"), json);  // left as it was
  }
}

TEST_F(EventsRecorderTest, ResetRemovesTheKnownCountersAndForgetsTheInstance) {
  for (const char* name : EventsRecorder::kKnownEvents) record(name);
  // These two are not in kKnownEvents, so their keys must survive the reset below.
  record(ev::kMyCustomTimePicked);
  record(ev::kOtherCustomTimePicked);
  m_store->setValue("theme_mode", QString("dark"));  // not ours

  EXPECT_TRUE(runTask(EventsRecorder::reset()));
  QStringList left = m_store->keys();
  // Sorted so that the comparison does not depend on the store's key order.
  left.sort();
  EXPECT_EQ(left, (QStringList{"theme_mode", "usage_events.event_my_custom_time_picked",
                               "usage_events.event_other_custom_time_picked"}));
  // Both calls must fail in instance(): triggerOnEvents asks for the recorder before it registers
  // or prints anything, even with no triggers.
  for (const auto& call :
       std::vector<std::function<void()>>{[] { EventsRecorder::instance(); },
                                          [] {
                                            triggerOnEvents(
                                                {}, [] { return QCoro::Task<>(); }, "x");
                                          }}) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const BadStateError& e) {
      EXPECT_STREQ(e.what(), "EventsRecorder not initialized");
    }
  }
  EXPECT_TRUE(runTask(EventsRecorder::reset()));  // nothing left to reset
  // The count of 1 read through a new instance shows that the counters live in the store and not
  // in the recorder.
  m_recorder = runTask(EventsRecorder::init(m_store));
  EXPECT_EQ(count(ev::kMyCustomTimePicked), 1);
}

// The rating triggers over a fresh recorder, with the prompt counted and delays on virtual
// time; the start-up record is made, so the next one is heard.
class RatingHarness {
 public:
  RatingHarness() {
    m_store = std::make_shared<PreferencesStore>(m_dir.path() + "/preferences.json");
    m_recorder = runTask(EventsRecorder::init(m_store));
    // The prompt captures this to count its calls, so the harness has to stay where it was built.
    m_remove = registerRatingTriggers(
        [this]() -> QCoro::Task<> {
          ++m_prompts;
          co_return;
        },
        m_delays.delayedCall());
    runTask(m_recorder->recordEvent(ev::kAppOpened));
  }
  // m_remove need not have been called, because reset drops the listeners together with the
  // recorder.
  ~RatingHarness() { runTask(EventsRecorder::reset()); }

  // Records `name` and tells whether the prompt came 3 s later (and not sooner).
  bool promptsAfter(const char* name) {
    const int before = m_prompts;
    EXPECT_TRUE(runTask(m_recorder->recordEvent(name)));
    // The delay is 3000 ms, so the call is still pending after 2999 and due with the one that
    // follows. Nothing stays pending afterwards, which keeps a prompt from leaking into the next
    // step.
    m_delays.advanceBy(2999);
    EXPECT_EQ(m_prompts, before);
    m_delays.advanceBy(1);
    return m_prompts > before;
  }

  QTemporaryDir m_dir;
  std::shared_ptr<PreferencesStore> m_store;
  EventsRecorder* m_recorder = nullptr;
  VirtualDelays m_delays;
  int m_prompts = 0;
  std::function<void()> m_remove;
};

// Odd steps move one slider and even steps the other. After step 8 the counters stand at 4 and 4,
// together 8; step 9 makes 9, and 9 % 8 is 1, so the prompt stays away.
TEST(RatingTriggers, TheEighthSliderMoveOfEitherKindPrompts) {
  RatingHarness h;
  std::vector<bool> prompted;
  for (int i = 1; i <= 9; ++i)
    prompted.push_back(h.promptsAfter(i % 2 ? ev::kSliderSlid : ev::kOtherSliderSlid));
  EXPECT_EQ(prompted,
            (std::vector<bool>{false, false, false, false, false, false, false, true, false}));
}

// Each trigger looks at its own counter only: while one stands at a multiple of its minimum,
// every event of any kind fires again.
TEST(RatingTriggers, EditsAndTagFiltersPromptAtTheirMinimumAndWhileThere) {
  struct Step {
    const char* event;
    bool prompts;
  };
  // In the first sequence the edits stand at 2 from step 2 to step 4, so the two other events
  // prompt as well; the third edit leaves a remainder of 1 and ends that. The second sequence does
  // the same with 3 and then 4 tag filters.
  const std::vector<std::vector<Step>> sequences = {
      {{ev::kEntityEdited, false},
       {ev::kEntityEdited, true},
       {ev::kEntityViewed, true},
       {ev::kMyCustomTimePicked, true},
       {ev::kEntityEdited, false},
       {ev::kEntityViewed, false}},
      {{ev::kTagsFiltered, false},
       {ev::kTagsFiltered, false},
       {ev::kTagsFiltered, true},
       {ev::kEntityReordered, true},
       {ev::kTagsFiltered, false}},
  };
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.front().event);
    // A new harness brings a new directory, so the counts of one sequence do not reach the next.
    RatingHarness h;
    for (size_t i = 0; i < sequence.size(); ++i)
      EXPECT_EQ(h.promptsAfter(sequence[i].event), sequence[i].prompts) << "step " << i + 1;
  }
}

TEST(RatingTriggers, WriteTheirConsoleLinesOnlyWhileTheLogIsOn) {
  test::LogCapture log;  // keeps the logger's own lines out of standard output
  testing::internal::CaptureStdout();
  {
    // The inner scope ends the harness before the output is read, so anything printed while it is
    // torn down is captured too.
    RatingHarness h;
    h.promptsAfter(ev::kEntityViewed);
    h.m_remove();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  qputenv("MERIDALE_LOG", "enabled");
  testing::internal::CaptureStdout();
  {
    RatingHarness h;
    h.promptsAfter(ev::kEntityViewed);
    h.promptsAfter(ev::kEntityEdited);
    h.promptsAfter(ev::kEntityEdited);
    h.m_remove();
  }
  // The viewed entity and the first edit give the two skipped lines; the second edit reaches its
  // minimum of 2. The start-up record prints nothing, as its notification is swallowed.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Rating Trigger] Trigger registered.\n"
            "[Rating Trigger] Trigger skipped! Conditions not met.\n"
            "[Rating Trigger] Trigger skipped! Conditions not met.\n"
            "[Rating Trigger] Callback triggered!\n"
            "[Rating Trigger] Delaying trigger callback!\n"
            "[Rating Trigger] Trigger removed.\n");
  // The variable belongs to the whole process, so it is taken back for the tests that follow.
  qunsetenv("MERIDALE_LOG");
}

TEST(RatingTriggers, RemovedTriggersAreNotEvaluated) {
  RatingHarness h;
  h.m_remove();
  // Two edits would reach the minimum of 2 and prompt if the listener were still there.
  for (int i = 0; i < 2; ++i) runTask(h.m_recorder->recordEvent(ev::kEntityEdited));
  h.m_delays.advanceBy(10'000);
  EXPECT_EQ(h.m_prompts, 0);
  // Shows that no callback was even scheduled, beyond none having run.
  EXPECT_EQ(h.m_delays.pending(), 0u);
}

// Counts the requests it receives. `onAsk` runs inside isAvailable, which lets a test look at the
// stored state at the moment the prompt asks.
class FakeReview : public InAppReview {
 public:
  explicit FakeReview(bool available, std::function<void()> onAsk)
      : m_available(available), m_onAsk(std::move(onAsk)) {}
  QCoro::Task<bool> isAvailable() override {
    m_onAsk();
    co_return m_available;
  }
  QCoro::Task<> requestReview() override {
    ++reviews;
    co_return;
  }
  QCoro::Task<> openStoreListing() override {
    ++listings;
    co_return;
  }
  int reviews = 0;
  int listings = 0;

 private:
  bool m_available;
  std::function<void()> m_onAsk;
};

// Sets up storage and analytics but no recorder, since these tests call showInAppRatingDialog
// directly and not through the triggers.
class RatingPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = std::make_shared<PreferencesStore>(m_dir.path() + "/preferences.json");
    m_storage = runTask(VellStorage::init(std::make_unique<SharedPreferencesBackend>(store)));
    Analytics::install(m_analytics);
    runTask(m_analytics->setAnalyticsCollectionEnabled(true));
  }
  // Both are process-wide; a VellStorage left open would also break FailsWithoutVellStorage, which
  // relies on there being none.
  void TearDown() override {
    Analytics::install(nullptr);
    VellStorage::close();
  }

  std::optional<qint64> stamp() { return runTask(m_storage->getInt(kLastRatingDialogShownKey)); }
  bool ratingEventLogged() const {
    for (const auto& event : m_analytics->events())
      if (event.name == "rating_dialog_displayed") return true;
    return false;
  }

  QTemporaryDir m_dir;
  VellStorage* m_storage = nullptr;
  std::shared_ptr<EmbeddedAnalytics> m_analytics = std::make_shared<EmbeddedAnalytics>();
};

TEST_F(RatingPromptTest, ShowsAtMostOnceInFifteenDays) {
  const qint64 now = 1'800'000'000'000;
  struct Case {
    const char* name;
    std::optional<qint64> last;
    bool shown;
  };
  // The second case is 1,292,400,000 ms old, below the gap of 1,296,000,000, and is skipped.
  // Exactly 15 days is not below it and passes. The future stamp gives a difference of
  // -86,400,000, which is below it too.
  const std::vector<Case> cases = {
      {"never shown", std::nullopt, true},
      {"14 d 23 h ago", now - 15 * kDayMs + 60 * 60 * 1000, false},
      {"15 d ago", now - 15 * kDayMs, true},
      {"in the future", now + kDayMs, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The storage is shared by the whole loop, so each case first replaces or removes the stamp
    // the previous one left.
    if (c.last)
      runTask(m_storage->setInt(kLastRatingDialogShownKey, *c.last));
    else
      runTask(m_storage->remove(kLastRatingDialogShownKey));
    // Stays empty when the prompt is skipped, because isAvailable is then not called.
    std::optional<qint64> stampWhenAsked;
    auto review = std::make_shared<FakeReview>(true, [&] { stampWhenAsked = stamp(); });
    runTask(showInAppRatingDialog(review, [&] { return now; }));
    EXPECT_EQ(review->reviews, c.shown ? 1 : 0);
    // A skipped prompt leaves the old stamp alone, so skipping does not lengthen the wait.
    EXPECT_EQ(stamp(), c.shown ? std::optional(now) : c.last);
    if (c.shown) EXPECT_EQ(stampWhenAsked, now);  // stamped before asking
  }
  EXPECT_TRUE(ratingEventLogged());
}

TEST_F(RatingPromptTest, WithoutInAppReviewTheStoreListingOpens) {
  auto review = std::make_shared<FakeReview>(false, [] {});
  // No stamp is stored in this test, so even a time of 5 ms after the epoch passes the 15-day
  // check.
  runTask(showInAppRatingDialog(review, [] { return qint64(5); }));
  EXPECT_EQ(review->listings, 1);
  EXPECT_EQ(review->reviews, 0);
  EXPECT_FALSE(ratingEventLogged());
}

// A plain TEST without the fixture, so nothing initialises VellStorage before the call.
TEST(RatingPrompt, FailsWithoutVellStorage) {
  EXPECT_EQ(whatOf(failureOf(showInAppRatingDialog(std::make_shared<FakeReview>(true, [] {})))),
            "VellStorage not initialized. Call VellStorage.init() first.");
}

}  // namespace
}  // namespace meridale
