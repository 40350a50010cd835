// The whole home page (own card, tag row, pinned group card, 50 cards) at 400x760 offscreen:
// frame times while scrolling at a steady speed and while re-sorting, p50 and p95 (goal: p95 at
// most 8 ms). And typing a 12-character query over 200 entities, from keystroke to results laid
// out, p50 and p95.
#include <benchmark/benchmark.h>

#include <QLayout>
#include <QScrollBar>

#include "app/pages/home/home_page_wrapper.h"
#include "app/pages/home/home_search.h"
#include "app/services/onboarding/sign_post_onboarding.h"
#include "app/ui/kit/pinned_scroll_content.h"
#include "bench/home_list_fixture.h"

namespace meridale {
namespace {

using namespace home_bench;

// Every sign counts as seen, so no sign post covers the page.
class AllSeenOnboarding : public SignPostOnboarding {
 public:
  QCoro::Task<> initialized() override { co_return; }
  bool shouldShowSign(const QString&) const override { return false; }
  void markSignAsShown(const QString&) override {}
};

struct HomePageFixture {
  explicit HomePageFixture(int count) : user(count) {
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, AppLocale(u"en"));
    window.resize(400, 760);
    HomePageServices services;
    services.appManager = user.store.get();
    services.settings = user.settings;
    services.onboarding = [this] { return &onboarding; };
    wrapper = new HomePageWrapper(std::move(services), &window);
    wrapper->resize(window.size());
    window.show();
    settle();
    waitForAllCards(*page().list());
  }
  void settle() {
    WidgetObserver::flushAll();
    QCoreApplication::processEvents();
  }
  HomePage& page() const { return *wrapper->page(); }

  SignedInUser user;
  AllSeenOnboarding onboarding;
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget window;
  HomePageWrapper* wrapper = nullptr;
};

void BM_HomePageScroll(benchmark::State& state) {
  ensureApp("home_page_bench");
  HomePageFixture fixture(50);
  // A filter on: the tag row stands fixed and the group card is pinned.
  fixture.wrapper->store().addSelectedTag("work");
  fixture.settle();
  fixture.clock.advance(500);
  QScrollBar* bar = fixture.page().list()->verticalScrollBar();
  FrameTimes frames;
  QElapsedTimer timer;
  int step = 12;
  for (auto _ : state) {
    timer.start();
    if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
    bar->setValue(bar->value() + step);
    fixture.clock.advance(16);
    const QPixmap frame = fixture.window.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
    frames.ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  state.counters["p50_ms"] = frames.at(0.50);
  state.counters["p95_ms"] = frames.at(0.95);
}
BENCHMARK(BM_HomePageScroll)->Unit(benchmark::kMillisecond);

void BM_HomePageResort(benchmark::State& state) {
  ensureApp("home_page_bench");
  HomePageFixture fixture(50);
  const SortBy order[] = {SortBy::name, SortBy::timeFromMe, SortBy::custom};
  FrameTimes frames;
  QElapsedTimer timer;
  int turn = 0;
  for (auto _ : state) {
    timer.start();
    fixture.wrapper->store().setSortBy(order[turn++ % 3]);
    fixture.settle();
    fixture.clock.advance(16);
    const QPixmap frame = fixture.window.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
    frames.ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  state.counters["p50_ms"] = frames.at(0.50);
  state.counters["p95_ms"] = frames.at(0.95);
}
BENCHMARK(BM_HomePageResort)->Unit(benchmark::kMillisecond);

void BM_HomeSearchTyping(benchmark::State& state) {
  ensureApp("home_page_bench");
  HomePageFixture fixture(200);
  fixture.wrapper->store().setShowSearchView(true);
  fixture.settle();
  fixture.clock.advance(400);
  HomeSearchTextField* field = fixture.page().searchField();
  const QString query = QStringLiteral("person 12 lo");
  FrameTimes keystrokes;
  QElapsedTimer timer;
  int typed = 0;
  for (auto _ : state) {
    if (typed == query.size()) {
      state.PauseTiming();
      field->clear();
      fixture.settle();
      typed = 0;
      state.ResumeTiming();
    }
    timer.start();
    field->setText(query.left(++typed));
    fixture.settle();
    // The results place their rows themselves; a layout only where one is left.
    if (SearchBodyView* body = fixture.page().searchBody())
      if (QLayout* layout = body->scrollArea()->widget()->layout()) layout->activate();
    keystrokes.ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  state.counters["p50_ms"] = keystrokes.at(0.50);
  state.counters["p95_ms"] = keystrokes.at(0.95);
}
BENCHMARK(BM_HomeSearchTyping)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meridale
