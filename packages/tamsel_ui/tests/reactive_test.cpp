#include <gtest/gtest.h>

#include <QObject>
#include <QWidget>
#include <memory>

#include "packages/tamsel_ui/action_guard.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {
namespace {

class CounterStore : public QObject {
  Q_OBJECT
 public:
  Observable<int> a{1};
  Observable<int> b{2};
  Computed<int> sum{[this] { return a.value() + b.value(); }};

  void setBoth(int x, int y) {
    ActionGuard action("CounterStore.setBoth");
    a = x;
    b = y;
  }
};

TEST(ReactiveTest, ActionRefreshesObserverOnceAndReactionSkipsCreation) {
  CounterStore store;
  auto widget = std::make_unique<QWidget>();
  int refreshes = 0;
  int seenSum = 0;
  auto* observer = new WidgetObserver(
      widget.get(), [&] { seenSum = store.sum.value(); }, [&] { ++refreshes; });
  std::vector<int> reactions;
  Reaction<int> reaction([&] { return store.sum.value(); }, [&](int v) { reactions.push_back(v); });
  EXPECT_TRUE(reactions.empty());
  EXPECT_EQ(seenSum, 3);

  store.setBoth(10, 20);
  EXPECT_EQ(store.sum.value(), 30);
  EXPECT_TRUE(observer->isPending());
  EXPECT_EQ(refreshes, 0);  // coalesced to the next turn
  WidgetObserver::flushAll();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(seenSum, 30);
  EXPECT_EQ(reactions, std::vector<int>{30});

  // Two separate changes in one turn still refresh once.
  store.a = 11;
  store.b = 21;
  WidgetObserver::flushAll();
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(reactions, (std::vector<int>{30, 31, 32}));

  // A change to an equal value is no change.
  store.a = 11;
  WidgetObserver::flushAll();
  EXPECT_EQ(refreshes, 2);

  store.a = 12;  // schedules a refresh, then the widget goes
  widget.reset();
  store.b = 5;
  WidgetObserver::flushAll();
  EXPECT_EQ(refreshes, 2);
}

TEST(ReactiveTest, APausedObserverCostsWritersNothingAndResumesAsTold) {
  CounterStore store;
  QWidget widget;
  int refreshes = 0, tracks = 0;
  auto* observer = new WidgetObserver(
      &widget,
      [&] {
        ++tracks;
        (void)store.sum.value();
      },
      [&] { ++refreshes; });
  observer->setPaused(true);
  store.a = 5;
  store.b = 6;
  EXPECT_FALSE(observer->isPending());
  WidgetObserver::flushAll();
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(tracks, 1);

  // Resuming refreshes once at once, and watching goes on.
  observer->setPaused(false);
  EXPECT_EQ(refreshes, 1);
  WidgetObserver::flushAll();
  EXPECT_EQ(refreshes, 1);
  store.a = 7;
  WidgetObserver::flushAll();
  EXPECT_EQ(refreshes, 2);

  // A pending refresh is dropped on pausing; a resume told not to refresh does not.
  store.a = 8;
  observer->setPaused(true);
  observer->setPaused(false, false);
  WidgetObserver::flushAll();
  EXPECT_EQ(refreshes, 2);
  store.b = 9;
  WidgetObserver::flushAll();
  EXPECT_EQ(refreshes, 3);
}

TEST(ReactiveTest, NearestFindsProvidedStoreThroughLogicalParent) {
  QWidget page;
  CounterStore store;
  AncestorLookup::provide(&page, &store);
  auto* inner = new QWidget(new QWidget(&page));
  EXPECT_EQ(AncestorLookup::nearest<CounterStore>(inner), &store);
  EXPECT_EQ(AncestorLookup::nearest<CounterStore>(&page), nullptr);  // not itself

  // A pop-over lives elsewhere (the overlay layer) but names the page as its parent.
  QWidget overlay;
  auto* popover = new QWidget(&overlay);
  auto* button = new QWidget(popover);
  EXPECT_EQ(AncestorLookup::nearest<CounterStore>(button), nullptr);
  AncestorLookup::setLogicalParent(popover, inner);
  EXPECT_EQ(AncestorLookup::nearest<CounterStore>(button), &store);

  // Nearer providers win.
  CounterStore nearer;
  AncestorLookup::provide(inner, &nearer);
  EXPECT_EQ(AncestorLookup::nearest<CounterStore>(button), &nearer);
}

// A widget that asks for its store as it goes, as one that unregisters from it does.
class AskingOnDestruction : public QWidget {
 public:
  AskingOnDestruction(QWidget* parent, CounterStore** found) : QWidget(parent), m_found(found) {}
  ~AskingOnDestruction() override { *m_found = AncestorLookup::nearest<CounterStore>(this); }

 private:
  CounterStore** m_found;
};

TEST(ReactiveTest, AChildGoingWithItsPageStillFindsWhatThePageProvides) {
  CounterStore store;
  CounterStore* found = nullptr;
  {
    QWidget page;
    AncestorLookup::provide(&page, &store);
    // Made after the page provided its store: children go in the order they were made.
    new AskingOnDestruction(&page, &found);
  }
  EXPECT_EQ(found, &store);
}

}  // namespace
}  // namespace meridale

#include "reactive_test.moc"
