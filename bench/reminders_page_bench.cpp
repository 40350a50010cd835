// The reminders page with 60 upcoming reminders (a third the user's own, a third for a named
// entity, a third for one that is gone), offscreen at 400x760 in the dark theme:
// - first paint: from making the page to the end of the window's first paint, cards and skies
//   included (targets: under 200 ms);
// - scroll step: one wheel step (100 px) down the list and the repaint (target: under 16 ms).
// p50 and p95 are reported as counters.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/l10n/localization_scope.h"
#include "app/pages/settings/reminders/reminders_settings_page.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"

#include <QCoro/QCoroTask>

namespace {

using namespace meridale;

constexpr int kReminders = 60;
constexpr int kScrollStep = 100;
// 2027-01-15 10:20:30 UTC.
constexpr std::int64_t kBenchNow = 1'800'008'430'000;

void ensureRemindersBenchApp() {
  static int argc = 1;
  static char name[] = "reminders_page_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    ZoneDatabase::load();
    setHapticBackend({});
  }
}

double remindersPercentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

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

// A window with theme, language and clock, and the page's services over a fixed list.
struct RemindersBenchWindow {
  RemindersBenchWindow() {
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, AppLocale(u"en"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(400, 760);
    window.show();
    QCoreApplication::processEvents();
  }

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
    auto* page = new RemindersSettingsPage(box, services());
    window.layout()->addWidget(page);
    QCoreApplication::processEvents();
    window.repaint();
    return page;
  }

  QTemporaryDir dir;
  BoxStore store{dir.path()};
  Box& box = *QCoro::waitFor(store.openBox(SettingsBox::kBoxName));
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget window;
  std::vector<Reminder> reminders = benchReminders();
};

void BM_RemindersPageFirstPaint(benchmark::State& state) {
  ensureRemindersBenchApp();
  RemindersBenchWindow bench;
  std::vector<double> paintMs;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    RemindersSettingsPage* page = bench.showPage();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000);
    paintMs.push_back(ms);
    if (page->cards().size() != std::size_t(kReminders)) state.SkipWithError("cards missing");
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["p50_ms"] = remindersPercentile(paintMs, 0.5);
  state.counters["p95_ms"] = remindersPercentile(paintMs, 0.95);
}
BENCHMARK(BM_RemindersPageFirstPaint)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RemindersPageScrollStep(benchmark::State& state) {
  ensureRemindersBenchApp();
  RemindersBenchWindow bench;
  RemindersSettingsPage* page = bench.showPage();
  QScrollBar* bar = page->list()->verticalScrollBar();
  std::vector<double> stepMs;
  for (auto _ : state) {
    // Back to the top once the end is reached, outside the measured time.
    if (bar->value() + kScrollStep > bar->maximum()) {
      bar->setValue(0);
      bench.window.repaint();
    }
    QElapsedTimer timer;
    timer.start();
    bar->setValue(bar->value() + kScrollStep);
    QCoreApplication::processEvents();
    bench.window.repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000);
    stepMs.push_back(ms);
  }
  state.counters["p50_ms"] = remindersPercentile(stepMs, 0.5);
  state.counters["p95_ms"] = remindersPercentile(stepMs, 0.95);
  delete page;
}
BENCHMARK(BM_RemindersPageScrollStep)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
