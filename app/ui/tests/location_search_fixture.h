/*
 * Gives location search tests a window, a settings box in a temporary folder, controlled clocks
 * and a fake place search. Code under test receives the functions from FakePlaceSearch::backend();
 * each search goes through record(), which stores the call and suspends until answer() completes
 * it, or answers at once when autoAnswer is set. The fixture leaves the window hidden with an
 * empty layout, so a test adds its widgets and then calls show(). After that, advance() moves the
 * animation clock and settle() delivers pending work.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/location_selector/location_search_backend.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/tests/virtual_time.h"
#include "app/utils/wall_clock.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale::test {

// A place search that records each call and answers when the test says so (or at once).
class FakePlaceSearch {
 public:
  // One recorded search: query and mode are filled by a text search, latitude and longitude by a
  // coordinate search, and the coordinates flag tells the two apart.
  struct Call {
    QString query;
    int limit = 0;
    SearchSourceMode mode = SearchSourceMode::full;
    bool coordinates = false;
    double latitude = 0, longitude = 0;
    Completer<PlaceSearchResult> answer;
  };

  // Places named "<name> <n>" in Paris's zone.
  static std::vector<GeoNameModel> places(int count, const std::string& name = "Paris") {
    std::vector<GeoNameModel> found;
    // Ids and names count up from 1000 and 0: places(2) gives 1000 "Paris 0" and 1001 "Paris 1".
    for (int i = 0; i < count; ++i)
      found.emplace_back(1000 + i, name + " " + std::to_string(i), "France", "FR", "Europe/Paris",
                         48.85, 2.35);
    return found;
  }

  LocationSearchBackend backend() {
    // The functions capture this fake by pointer, so it has to outlive every user of the backend.
    return {
        .search = [this](QString query, int limit,
                         SearchSourceMode mode) -> QCoro::Task<PlaceSearchResult> {
          return record({.query = query, .limit = limit, .mode = mode});
        },
        .searchByCoordinates = [this](int limit, double latitude,
                                      double longitude) -> QCoro::Task<PlaceSearchResult> {
          return record(
              {.limit = limit, .coordinates = true, .latitude = latitude, .longitude = longitude});
        },
        .logSearch = [this](const QString& query) { logged << query; }};
  }

  // Answers the call with `count` places, or with a failure of `error`.
  void answer(std::size_t call, int count,
              std::optional<PlaceSearchError::Kind> error = std::nullopt) {
    PlaceSearchResult result;
    if (error)
      result.error = error;
    else
      result.places = places(count, names.value(int(call), "Paris").toStdString());
    // Calls are numbered from 0 in the order they were made, and at() throws for one that has not
    // happened. Events run afterwards so that work queued by the answer is done on return.
    calls.at(call).answer.complete(std::move(result));
    QCoreApplication::processEvents();
  }

  std::vector<Call> calls;
  QStringList logged;
  // With a value, every call is answered at once with that many places.
  std::optional<int> autoAnswer;
  // Base names for the places given by answer(), by call number; a call without an entry gets
  // "Paris". Automatic answers do not use them.
  QStringList names;

 private:
  QCoro::Task<PlaceSearchResult> record(Call call) {
    calls.push_back(call);
    // This copy shares its future with the stored entry, so answer() resumes the coroutine through
    // the entry, even after calls has grown and moved its elements.
    Completer<PlaceSearchResult> answer = call.answer;
    if (autoAnswer) {
      PlaceSearchResult result;
      result.places = places(*autoAnswer);
      answer.complete(std::move(result));
    }
    co_return co_await answer.future();
  }
};

// A shown window in the dark theme and English with a settings box, on a manual animation
// clock and a wall clock fixed at 10:20 UTC on 15 January 2027.
class LocationSearchFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  explicit LocationSearchFixture(QSize size = {420, 760})
      : boxes(dir.path()), box(*runTask(boxes.openBox(SettingsBox::kBoxName))) {
    time = std::make_unique<VirtualTime>(
        QDateTime(QDate(2027, 1, 15), QTime(10, 20), Qt::UTC).toMSecsSinceEpoch());
    WallClock::setEnvironment(time->environment());
    window = std::make_unique<QWidget>();
    AncestorLookup::provide(window.get(), &clock);
    AncestorLookup::provide(window.get(), &theme);
    new LocalizationScope(window.get(), AppLocale(u"en"));
    window->resize(size);
    window->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, theme.theme().colors.surface);
    window->setPalette(palette);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
  }
  ~LocationSearchFixture() override {
    // The window goes first: places is declared after it and would otherwise be destroyed while
    // widgets could still call the fake. The default wall clock returns while time still exists.
    window.reset();
    WallClock::setEnvironment(WallClockEnvironment::qtDefault());
  }

  void show() {
    window->show();
    // A failed assertion here leaves only show(), not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
  }

  void settle() {
    // Handling events can mark observers and flushing them can post new events, hence several
    // rounds. Deferred deletes are sent separately because processEvents() does not deliver them
    // outside a running event loop.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      WidgetObserver::flushAll();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void advance(qint64 ms) {
    // Queued work runs first, so that timers and animations it starts count from before the step.
    // Only the animation clock moves; the wall clock keeps its time.
    settle();
    clock.advance(ms);
    settle();
  }

  // The order of these members matters: the store opens in dir, and box refers to what the store
  // opened, so each is built after the one it needs.
  QTemporaryDir dir{tempRoot() + "/location-search-XXXXXX"};
  BoxStore boxes;
  Box& box;
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  std::unique_ptr<VirtualTime> time;
  std::unique_ptr<QWidget> window;
  FakePlaceSearch places;
};

}  // namespace meridale::test
