// The reminders page with 60 upcoming reminders (a third the user's own, a third for a named
// entity, a third for one that is gone), offscreen at 400x760 in the dark theme:
// - first paint: from making the page to the end of the window's first paint, cards and skies
//   included (targets: under 200 ms);
// - scroll step: one wheel step (100 px) down the list and the repaint (target: under 16 ms).
// p50 and p95 are reported as counters.
#include <benchmark/benchmark.h>

#include <QScrollArea>
#include <QScrollBar>
#include <vector>

#include "app/pages/settings/reminders/reminders_settings_page.h"
#include "bench/frame_timing.h"
#include "bench/offscreen_page.h"
#include "packages/core/timezone_model.h"

namespace {

using namespace meridale;

constexpr int kReminders = 60;
constexpr int kScrollStep = 100;
// 2027-01-15 10:20:30 UTC.
constexpr std::int64_t kBenchNow = 1'800'008'430'000;

Entity benchEntity(const char* id, const char* zone, const char* name) {
  return Entity(id, "u1", {{"u1", Role::admin}}, std::make_shared<TimezoneModel>(zone),
                {.name = std::string(name), .colorKey = "peacock", .iconKey = "work"});
}

std::vector<Reminder> benchReminders() {
  std::vector<Reminder> list;
  for (int i = 0; i < kReminders; ++i) {
    Reminder r;
    r.id = "r" + std::to_string(i);
    r.userId = "u1";
    if (i % 3 == 1) r.entityId = "ana";
    if (i % 3 == 2) r.entityId = "gone";
    r.title = "Reminder number " + std::to_string(i);
    if (i % 2 == 0) r.note = "Bring the slides and the numbers from last week.";
    r.fireAtMs = kBenchNow + std::int64_t(i + 1) * 47 * 60'000;
    r.leadMinutes = i % 4 == 0 ? std::optional<std::int64_t>(15) : std::nullopt;
    r.targetAtMs = r.fireAtMs + r.leadMinutes.value_or(0) * 60'000;
    r.displayTimeZone = "America/New_York";
    r.cloudEnabled = i % 2 == 0;
    list.push_back(std::move(r));
  }
  return list;
}

// The page's window, and its services over a fixed list.
struct RemindersBenchWindow {
  RemindersBenchWindow() { page.show(nullptr); }

  RemindersPageServices services() const {
    RemindersPageServices s;
    const std::vector<Reminder> list = reminders;
    s.user = [] { return std::optional(benchEntity("u1", "Europe/Lisbon", "Me")); };
    s.entities = [] { return std::vector{benchEntity("ana", "America/New_York", "Ana")}; };
    s.reminders = [list] { return list; };
    s.nowMs = [] { return kBenchNow; };
    s.localZone = [] { return ZoneDatabase::current().zone("Europe/Lisbon"); };
    return s;
  }

  RemindersSettingsPage* showPage() {
    auto* shown = new RemindersSettingsPage(page.box, services());
    page.window.layout()->addWidget(shown);
    QCoreApplication::processEvents();
    page.window.repaint();
    return shown;
  }

  bench::OffscreenPageWindow page;
  std::vector<Reminder> reminders = benchReminders();
};

void BM_RemindersPageFirstPaint(benchmark::State& state) {
  bench::ensureOffscreenApp("reminders_page_bench");
  RemindersBenchWindow bench;
  std::vector<double> paintMs;
  for (auto _ : state) {
    RemindersSettingsPage* page = nullptr;
    bench::timeFrame(state, paintMs, [&] { page = bench.showPage(); });
    if (page->cards().size() != std::size_t(kReminders)) state.SkipWithError("cards missing");
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bench::reportFramePercentiles(state, paintMs);
}
BENCHMARK(BM_RemindersPageFirstPaint)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RemindersPageScrollStep(benchmark::State& state) {
  bench::ensureOffscreenApp("reminders_page_bench");
  RemindersBenchWindow bench;
  RemindersSettingsPage* page = bench.showPage();
  QScrollBar* bar = page->list()->verticalScrollBar();
  std::vector<double> stepMs;
  for (auto _ : state) {
    // Back to the top once the end is reached, outside the measured time.
    if (bar->value() + kScrollStep > bar->maximum()) {
      bar->setValue(0);
      bench.page.window.repaint();
    }
    bench::timeFrame(state, stepMs, [&] {
      bar->setValue(bar->value() + kScrollStep);
      QCoreApplication::processEvents();
      bench.page.window.repaint();
    });
  }
  bench::reportFramePercentiles(state, stepMs);
  delete page;
}
BENCHMARK(BM_RemindersPageScrollStep)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
