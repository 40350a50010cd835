// The whole home page at 400x760 offscreen with 1,000 and 5,000 entities: how start-up,
// search and idle time grow with the list. Per count: the page built to its first frame
// (open_ms), the press that enters search to its first frame (enter_search_ms), the next frame,
// the first to draw the tag cards fading in (cards_frame_ms), each keystroke
// of one person's name to its results painted (p50_ms, p95_ms, max_ms; goal: within two frames,
// 33 ms, at 5,000; cpu_p50_ms and cpu_max_ms in CPU time) and the CPU the page costs in 2 s left
// alone once settled (idle_cpu_ms).
// Growing no worse than linearly: 5,000's figures at most 5 times 1,000's.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QLayout>
#include <QScrollBar>
#include <QTimer>

#include "app/pages/home/home_page_wrapper.h"
#include "app/pages/home/home_search.h"
#include "app/services/onboarding/sign_post_onboarding.h"
#include "app/ui/kit/pinned_scroll_content.h"
#include "bench/home_list_fixture.h"

namespace meridale {
namespace {

using namespace home_bench;

class AllSeenOnboarding : public SignPostOnboarding {
 public:
  QCoro::Task<> initialized() override { co_return; }
  bool shouldShowSign(const QString&) const override { return false; }
  void markSignAsShown(const QString&) override {}
};

double cpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void settle() {
  WidgetObserver::flushAll();
  QCoreApplication::processEvents();
  // As the event loop would: rows that left the results go.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The phases as functions of their own, so that a profiler can collect one alone
// (`valgrind --tool=callgrind --toggle-collect='*enterSearch*'`).
[[gnu::noinline]] void enterSearch(HomePageWrapper* wrapper, QWidget& window) {
  wrapper->store().setShowSearchView(true);
  settle();
  benchmark::DoNotOptimize(window.grab().cacheKey());
}

[[gnu::noinline]] void typeKeystroke(HomeSearchTextField* field, const QString& text,
                                     QWidget& window) {
  field->setText(text);
  settle();
  benchmark::DoNotOptimize(window.grab().cacheKey());
}

[[gnu::noinline]] void nextFrame(ManualAnimationClock& clock, QWidget& window) {
  clock.advance(16);
  settle();
  benchmark::DoNotOptimize(window.grab().cacheKey());
}

// Runs the event loop for `ms` of wall time, sleeping while nothing is due.
void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_HomeAtScale(benchmark::State& state) {
  ensureApp("home_scale_bench");
  const int count = int(state.range(0));
  SignedInUser user(count);
  AllSeenOnboarding onboarding;
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  for (auto _ : state) {
    QWidget window;
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, AppLocale(u"en"));
    window.resize(400, 760);

    QElapsedTimer timer;
    timer.start();
    HomePageServices services;
    services.appManager = user.store.get();
    services.settings = user.settings;
    services.onboarding = [&onboarding] { return &onboarding; };
    auto* wrapper = new HomePageWrapper(std::move(services), &window);
    wrapper->resize(window.size());
    window.show();
    settle();
    benchmark::DoNotOptimize(window.grab().cacheKey());
    state.counters["open_ms"] = double(timer.nsecsElapsed()) / 1e6;

    // What start-up leaves for the idle time, then the page alone.
    runFor(3000);
    double before = cpuMs();
    runFor(2000);
    state.counters["idle_cpu_ms"] = cpuMs() - before;

    timer.start();
    enterSearch(wrapper, window);
    state.counters["enter_search_ms"] = double(timer.nsecsElapsed()) / 1e6;
    timer.start();
    nextFrame(clock, window);
    state.counters["cards_frame_ms"] = double(timer.nsecsElapsed()) / 1e6;
    clock.advance(400);

    HomeSearchTextField* field = wrapper->page()->searchField();
    // One person among many: the early keystrokes match nearly everyone.
    const QString query = QStringLiteral("Person %1").arg(count / 3);
    FrameTimes keystrokes, keystrokeCpu;
    for (qsizetype typed = 1; typed <= query.size(); ++typed) {
      timer.start();
      const double cpuBefore = cpuMs();
      typeKeystroke(field, query.left(typed), window);
      keystrokes.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
      keystrokeCpu.ms.push_back(cpuMs() - cpuBefore);
      clock.advance(16);
    }
    const std::vector<std::string> found = wrapper->page()->searchBody()->shownEntityIds();
    if (found.empty()) state.SkipWithError("the search found nobody");
    state.counters["found"] = double(found.size());
    state.counters["p50_ms"] = keystrokes.at(0.50);
    state.counters["p95_ms"] = keystrokes.at(0.95);
    state.counters["max_ms"] = keystrokes.at(1.0);
    // The same in the process's CPU time, which a busy machine's other work does not lengthen.
    state.counters["cpu_p50_ms"] = keystrokeCpu.at(0.50);
    state.counters["cpu_max_ms"] = keystrokeCpu.at(1.0);

    runFor(1000);
    before = cpuMs();
    runFor(2000);
    state.counters["search_idle_cpu_ms"] = cpuMs() - before;
  }
}
BENCHMARK(BM_HomeAtScale)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meridale
