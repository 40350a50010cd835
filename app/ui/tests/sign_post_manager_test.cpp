/*
 * Drives the sign-post manager without widgets: the fixture answers its environment callbacks with
 * a list of pending frame functions, a manual clock, a visibility flag and a list of ids on
 * screen. A queued sign passes through the onboarding load, one frame and a delay before it
 * becomes current, so the usual order is finishLoad(), drawFrame(), clock.advance(). Moving on or
 * dismissing records signs as seen, while discontinuing does not. The log messages serve as a
 * second trace of the path taken.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/sign_post/sign_post_manager.h"
#include "app/ui/tests/fake_sign_post_onboarding.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "tests/support/qt_message_capture.h"
#include "tests/support/qt_printers.h"

namespace meridale {
namespace {

struct ManagerFixture : ::testing::Test {
  ManagerFixture() {
    // The callbacks capture the fixture, so it must outlive the manager. It does, because
    // `manager` is the last member and is destroyed first.
    manager = std::make_unique<SignPostManager>(SignPostManager::Environment{
        .onboarding = [this] { return &onboarding; },
        .afterNextFrame = [this](std::function<void()> fn) { frameQueue.push_back(std::move(fn)); },
        .afterDelay = [this](qint64 ms,
                             std::function<void()> fn) { clock.callAfter(ms, &context, fn); },
        .isOnScreen = [this] { return pageShown; },
        .insertEntry = [this](const std::shared_ptr<Sign>& s) { onScreen.append(s->id); },
        .removeEntry = [this](const std::shared_ptr<Sign>& s) { onScreen.removeAll(s->id); },
    });
  }

  // Makes a new object on each call, so two signs may share an id and still be told apart by
  // pointer.
  static std::shared_ptr<Sign> sign(const QString& id) {
    auto s = std::make_shared<Sign>();
    s->id = id;
    return s;
  }
  void drawFrame() {
    // The list is emptied before its functions run, so one that asks for another frame lands in
    // the next drawFrame() and does not change the vector being walked.
    for (auto& fn : std::exchange(frameQueue, {})) fn();
  }
  QString current() const { return manager->currentSign() ? manager->currentSign()->id : ""; }

  // take() also clears the capture: each call returns what was logged since the last one.
  test::QtMessageCapture log{"signpost"};
  test::FakeSignPostOnboarding onboarding;
  ManualAnimationClock clock;
  QObject context;
  std::vector<std::function<void()>> frameQueue;
  bool pageShown = true;
  QStringList onScreen;
  std::unique_ptr<SignPostManager> manager;
};

TEST_F(ManagerFixture, QueuedSignsShowInTurnASecondAfterTheFrame) {
  // Queued before the load has finished: "Queueing" is logged at once, but "queued" follows from
  // finishLoad(), which is why the log below lists both first messages before both second ones.
  manager->queueSign(sign("add_new"));
  manager->queueSign(sign("slider"));
  onboarding.finishLoad();
  EXPECT_EQ(manager->queuedIds(), QStringList({"add_new", "slider"}));
  clock.advance(1000);
  EXPECT_EQ(current(), "") << "the wait starts after the next frame";

  drawFrame();
  clock.advance(999);
  EXPECT_EQ(current(), "");
  clock.advance(1);
  EXPECT_EQ(current(), "add_new");
  EXPECT_EQ(onScreen, QStringList({"add_new"}));
  EXPECT_EQ(log.take(),
            QStringList({"Queueing sign add_new.", "Queueing sign slider.", "Sign add_new queued.",
                         "Sign slider queued.", "Sign add_new is being shown immediately."}))
      << "the second wait finds a current sign and changes nothing";

  // The next sign follows at once, with no frame and no delay.
  manager->nextSign();
  EXPECT_EQ(current(), "slider");
  EXPECT_EQ(onScreen, QStringList({"slider"}));
  EXPECT_EQ(onboarding.seen, QSet<QString>({"add_new"}));

  manager->nextSign();
  EXPECT_EQ(current(), "");
  EXPECT_TRUE(onScreen.isEmpty());
  EXPECT_EQ(onboarding.saves, 2);
  EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(ManagerFixture, DefaultDismissMarksTheCurrentAndEveryQueuedSign) {
  onboarding.finishLoad();
  manager->queueSign(sign("add_new"));
  manager->queueSign(sign("slider"));
  drawFrame();
  clock.advance(1000);
  ASSERT_EQ(current(), "add_new");

  manager->dismissQueue();
  EXPECT_EQ(onboarding.seen, QSet<QString>({"add_new", "slider"}));
  // One save for the current sign and one for the queued one.
  EXPECT_EQ(onboarding.saves, 2);
  EXPECT_EQ(current(), "");
  EXPECT_TRUE(onScreen.isEmpty());
  EXPECT_TRUE(manager->queuedIds().isEmpty());

  log.take();
  manager->queueSign(sign("add_new"));
  manager->storeSign(sign("slider"));
  drawFrame();
  clock.advance(2000);
  EXPECT_EQ(current(), "");
  EXPECT_TRUE(manager->storedIds().isEmpty());
  EXPECT_EQ(log.take(), QStringList({"Queueing sign add_new.",
                                     "Sign add_new has already been shown before. Skipping.",
                                     "Sign slider has already been shown before. Skipping."}));
}

TEST_F(ManagerFixture, SeenIdsAndRepeatedIdsInTheQueue) {
  onboarding.seen = {"seen"};
  onboarding.finishLoad();
  manager->queueSign(sign("seen"));
  EXPECT_TRUE(manager->queuedIds().isEmpty());
  EXPECT_EQ(log.take(), QStringList({"Queueing sign seen.",
                                     "Sign seen has already been shown before. Skipping."}));

  auto first = sign("add_new");
  auto second = sign("add_new");
  manager->queueSign(first);
  manager->queueSign(sign("slider"));
  // An id already queued is replaced and moves to the end: add_new, slider becomes slider,
  // add_new.
  manager->queueSign(second);
  EXPECT_EQ(manager->queuedIds(), QStringList({"slider", "add_new"}));
  drawFrame();
  clock.advance(1000);
  manager->nextSign();
  // Compares pointers, so it proves that the later of two equal ids is the one kept.
  EXPECT_EQ(manager->currentSign(), second);
}

TEST_F(ManagerFixture, ShowSign) {
  onboarding.finishLoad();
  manager->storeSign(sign("slider"));
  EXPECT_EQ(log.take(), QStringList({"Sign slider stored."}));

  manager->showSign("unknown");
  EXPECT_EQ(log.take(), QStringList({"Sign unknown not found in store. Skipping."}));

  manager->showSign("slider");
  drawFrame();
  EXPECT_EQ(current(), "slider") << "no delay after the frame";
  EXPECT_EQ(log.take(),
            QStringList({"Sign slider found in store. Showing.", "Queueing sign slider.",
                         "Sign slider queued.", "Sign slider is being shown immediately."}));
  // A shown sign stays in the store, which is why showSign() finds it again below and the refusal
  // comes from the seen check.
  EXPECT_EQ(manager->storedIds(), QStringList({"slider"}));

  manager->showSign("slider");
  EXPECT_TRUE(frameQueue.empty());
  EXPECT_TRUE(log.take().isEmpty()) << "the current sign is left alone";

  manager->nextSign();
  manager->showSign("slider");
  drawFrame();
  EXPECT_EQ(current(), "");
  EXPECT_EQ(log.take(),
            QStringList({"Sign slider found in store. Showing.", "Queueing sign slider.",
                         "Sign slider has already been shown before. Skipping."}));
}

TEST_F(ManagerFixture, TheFirstWaitToEndShowsTheHeadOfTheQueue) {
  onboarding.finishLoad();
  manager->storeSign(sign("slider"));
  manager->queueSign(sign("add_new"));
  // The queue is now add_new, slider. The wait of slider is zero, yet its end shows whatever comes
  // first.
  manager->showSign("slider");
  drawFrame();
  // The stored sign's zero wait ended first, but the queue's head is shown.
  EXPECT_EQ(current(), "add_new");
  EXPECT_EQ(manager->queuedIds(), QStringList({"slider"}));
  // The wait of add_new itself ends here, finds a current sign and changes nothing.
  clock.advance(1000);
  EXPECT_EQ(current(), "add_new");
}

TEST_F(ManagerFixture, DiscontinuingDoesNotMarkAndShowsTheNextSign) {
  onboarding.finishLoad();
  manager->queueSign(sign("add_new"));
  manager->queueSign(sign("slider"));
  manager->discontinueCurrentSign();
  EXPECT_EQ(current(), "add_new") << "with no current sign the head is shown";

  log.take();
  manager->discontinueCurrentSign();
  EXPECT_EQ(current(), "slider");
  EXPECT_EQ(onScreen, QStringList({"slider"}));
  EXPECT_EQ(onboarding.saves, 0);
  EXPECT_EQ(log.take(), QStringList({"Sign add_new got discontinued before being shown. Not "
                                     "marking as shown."}));
}

TEST_F(ManagerFixture, NothingToDismissSavesNothing) {
  onboarding.finishLoad();
  manager->dismissQueue();
  manager->nextSign();
  EXPECT_EQ(onboarding.saves, 0);
}

TEST_F(ManagerFixture, AFailedLoadDisablesEverySign) {
  // Taken in before the outcome of the load is known, then dropped when it fails.
  manager->queueSign(sign("add_new"));
  manager->storeSign(sign("slider"));
  onboarding.finishLoad(false);
  manager->showSign("slider");
  drawFrame();
  clock.advance(1000);
  EXPECT_EQ(current(), "");
  EXPECT_TRUE(manager->queuedIds().isEmpty());
  EXPECT_TRUE(manager->storedIds().isEmpty());
  manager->dismissQueue();
  EXPECT_EQ(onboarding.saves, 0);
}

TEST_F(ManagerFixture, WaitsThatEndOffScreenOrAfterTheOverlayDoNothing) {
  onboarding.finishLoad();
  manager->queueSign(sign("add_new"));
  drawFrame();
  pageShown = false;
  // Visibility counts when the wait ends, not when the sign is queued: the flag was true then and
  // is false now.
  clock.advance(1000);
  EXPECT_EQ(current(), "");

  pageShown = true;
  manager->queueSign(sign("slider"));
  drawFrame();
  // Leaves the delay of slider pending on the clock, tied to `context`, which lives on. When it
  // ends, it must not reach the destroyed manager.
  manager.reset();
  clock.advance(1000);
  EXPECT_TRUE(onScreen.isEmpty());
}

TEST_F(ManagerFixture, ACloseForASignNoLongerCurrentIsIgnored) {
  onboarding.finishLoad();
  manager->queueSign(sign("add_new"));
  manager->queueSign(sign("slider"));
  // With no current sign this shows the head, add_new, and marks nothing.
  manager->nextSign();
  const auto addNew = manager->currentSign();
  int closes = 0;
  const auto close = manager->whileCurrent(addNew, [&] {
    ++closes;
    manager->nextSign();
  });
  // The first call finds add_new current, marks it and brings up slider. The second finds slider
  // current, so the wrapped function is not run.
  close();
  close();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(current(), "slider") << "the late close must not mark the sign that followed";
  EXPECT_EQ(onboarding.seen, QSet<QString>({"add_new"}));
}

}  // namespace
}  // namespace meridale
