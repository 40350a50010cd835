// Dragging one sunlight slider while 50 card-sized followers (or MERIDALE_BENCH_ENTITIES) (a sky
// and a slider each) show the picked moment in their own zones, frame by frame from the mouse event
// to the end of the window's next paint; and the cost of placing 1 and 50 suns on the wave.
//
// The store of the picked moment and the card around sky and slider are stand-ins: each
// follower listens to one shared moment and rebuilds its sky and slider from it. The clock
// text of a real card is not part of these figures yet.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/settings_boxes/settings_box.h"
#include "app/ui/sky/sky.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/utils/day_fraction.h"
#include "app/utils/feedback.h"
#include "app/utils/sfx_service.h"
#include "app/utils/sound_engine.h"
#include "bench/bench_entities.h"
#include "bench/bench_main.h"
#include "bench/frame_timing.h"
#include "packages/core/date_time_helper_ext.h"
#include "packages/core/geo_name_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"

#include <QCoro/QCoroTask>

namespace {

using namespace meridale;

// Ticks that make no sound: the figures are the picture's, and the slider ticks as it steps.
struct SilentEngine : SoundEngine {
  struct Source : SoundSource {
    void play(double) override {}
  };
  QCoro::Task<void> start() override { co_return; }
  QCoro::Task<std::unique_ptr<SoundSource>> load(QByteArray) override {
    co_return std::make_unique<Source>();
  }
};

// The picked moment of a screen, as the time controls store will hold it.
struct MomentStandIn {
  std::optional<std::int64_t> instantMs;
  std::vector<std::function<void()>> listeners;
  void set(std::optional<std::int64_t> instant) {
    instantMs = instant;
    for (const auto& listener : listeners) listener();
  }
};

struct City {
  const char* name;
  const char* zone;
  double latitude, longitude;
};

const City kCities[] = {
    {"Paris", "Europe/Paris", 48.85, 2.35},
    {"Tokyo", "Asia/Tokyo", 35.68, 139.69},
    {"New York", "America/New_York", 40.71, -74.0},
    {"Sydney", "Australia/Sydney", -33.87, 151.2},
    {"Nairobi", "Africa/Nairobi", -1.29, 36.82},
    {"Delhi", "Asia/Kolkata", 28.61, 77.21},
    {"Lima", "America/Lima", -12.05, -77.04},
    {"Oslo", "Europe/Oslo", 59.91, 10.75},
    {"Honolulu", "Pacific/Honolulu", 21.31, -157.86},
    {"Reykjavik", "Atlantic/Reykjavik", 64.15, -21.94},
};

Box& openSettings(BoxStore& store) { return *QCoro::waitFor(store.openBox(SettingsBox::kBoxName)); }

constexpr int kCards = 50;
const int kFollowers = meridale::bench::entityCount(kCards);
constexpr int kCardWidth = 400, kCardHeight = 110;
constexpr int kMoves = 240;

// One follower card: the sky of its place with the slider on it.
struct Card {
  LocationModelPtr location;
  Sky* sky = nullptr;
  SunlightSlider* slider = nullptr;
  bool focal = false;

  void show(std::optional<std::int64_t> instant, std::int64_t nowMs) {
    const std::int64_t at = instant.value_or(nowMs);
    const ZonedTime local = location->location()->at(at);
    const double fraction = toRange(local);
    SkyParams skyParams = sky->params();
    skyParams.time =
        QDateTime::fromMSecsSinceEpoch(at, Qt::OffsetFromUTC, int(local.period.offset.count()));
    sky->setParams(skyParams);
    SunlightSliderParams params = slider->params();
    params.fixedTime = fraction;
    if (focal) params.value = instant ? std::optional<double>(fraction) : std::nullopt;
    slider->setParams(std::move(params));
  }
};

struct DragScene {
  explicit DragScene(int visibleCards)
      : store(dir.path()),
        settings(openSettings(store)),
        sfx(std::make_shared<SilentEngine>(), [] { return 0; }) {
    AncestorLookup::provide(&window, &clock);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    nowMs = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < kFollowers; ++i) {
      const City& city = kCities[i % std::size(kCities)];
      Card card;
      card.focal = i == 0;
      card.location = std::make_shared<GeoNameModel>(i, city.name, std::nullopt, "XX", city.zone,
                                                     city.latitude, city.longitude);
      auto* face = new QWidget;
      auto* faceLayout = new QVBoxLayout(face);
      faceLayout->setContentsMargins(0, 10, 0, 0);
      SunlightSliderParams params{.location = card.location};
      if (card.focal) {
        // The owner turns each reported time into a moment of its place, as the card will.
        const LocationModelPtr place = card.location;
        params.onChanged = [this, place](double v) {
          moment.set(dayFractionToZonedTime(v, *place->location(), nowMs).instantMs);
        };
        params.onChangeEnd = [this, place](std::optional<double> v) {
          moment.set(
              v ? std::optional(dayFractionToZonedTime(*v, *place->location(), nowMs).instantMs)
                : std::nullopt);
        };
      }
      card.slider = new SunlightSlider(std::move(params), settings, nullptr, &sfx);
      card.slider->setFixedHeight(100);
      faceLayout->addWidget(card.slider);
      // No cross-fade: every move repaints the visible skies at once, the dearest case.
      card.sky = new Sky(face, {.location = card.location, .transition = NoneSkyTransition{}});
      card.sky->setFixedSize(kCardWidth, kCardHeight);
      column->addWidget(card.sky);
      cards.push_back(card);
    }
    scroll->setWidget(list);
    for (Card& card : cards) {
      card.show(std::nullopt, nowMs);
      moment.listeners.push_back([this, &card] { card.show(moment.instantMs, nowMs); });
    }
    window.resize(kCardWidth, std::min(visibleCards, kFollowers) * kCardHeight);
    window.show();
    QCoreApplication::processEvents();
  }

  void send(QEvent::Type type, double x, Qt::MouseButtons held) {
    SunlightSlider* slider = cards.front().slider;
    const QPointF at(x, 50);
    QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(slider, &event);
  }

  QTemporaryDir dir;
  BoxStore store;
  Box& settings;
  SfxService sfx;
  ManualAnimationClock clock;
  QWidget window;
  MomentStandIn moment;
  std::vector<Card> cards;
  std::int64_t nowMs = 0;
};

// Counts the paints a widget receives.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void BM_DragWithFollowers(benchmark::State& state) {
  DragScene scene(int(state.range(0)));
  PaintCounter sliderPaints, skyPaints;
  scene.cards.front().slider->renderer()->installEventFilter(&sliderPaints);
  scene.cards[1].sky->findChild<QWidget*>("skyLayer")->installEventFilter(&skyPaints);
  scene.send(QEvent::MouseButtonPress, 100, Qt::LeftButton);
  std::vector<double> frameMs;
  frameMs.reserve(kMoves);
  int move = 0;
  for (auto _ : state) {
    // 3 px a move, out and back: a step of the default 96 every move or two.
    const int leg = move % kMoves;
    const double x = 100 + 3.0 * (leg < kMoves / 2 ? leg : kMoves - leg);
    bench::timeFrame(state, frameMs, [&] {
      scene.send(QEvent::MouseMove, x, Qt::LeftButton);
      QCoreApplication::processEvents();  // the window's next paint
    });
    ++move;
  }
  scene.send(QEvent::MouseButtonRelease, 100, {});
  bench::reportFramePercentiles(state, frameMs);
  // How many of the moves painted the focal slider and a follower's sky.
  state.counters["slider_paints"] = sliderPaints.paints;
  state.counters["sky_paints"] = skyPaints.paints;
}
BENCHMARK(BM_DragWithFollowers)
    ->Arg(8)
    ->Arg(kCards)
    ->ArgName("visible_cards")
    ->Iterations(kMoves)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CalculatePoints(benchmark::State& state) {
  SunlightSliderGeometry geometry;
  const int suns = int(state.range(0));
  for (int i = 0; i < suns; ++i) geometry.inputs.fixedTimes.push_back({(i + 0.5) / suns});
  geometry.layout(kCardWidth);
  for (auto _ : state) {
    geometry.calculatePoints();
    benchmark::DoNotOptimize(geometry.points().data());
  }
}
BENCHMARK(BM_CalculatePoints)->Arg(1)->Arg(50)->ArgName("suns")->Unit(benchmark::kMicrosecond);

// One frame of the slider alone: a new picked time, repainted into an image.
void BM_SliderRepaint(benchmark::State& state) {
  QTemporaryDir dir;
  BoxStore store(dir.path());
  SfxService sfx(std::make_shared<SilentEngine>(), [] { return 0; });
  auto paris =
      std::make_shared<GeoNameModel>(1, "Paris", std::nullopt, "FR", "Europe/Paris", 48.85, 2.35);
  SunlightSlider slider({.fixedTime = 0.4, .value = 0.4, .location = paris}, openSettings(store),
                        nullptr, &sfx);
  slider.resize(kCardWidth, 100);
  slider.show();
  QImage image(kCardWidth, 100, QImage::Format_ARGB32_Premultiplied);
  int i = 0;
  for (auto _ : state) {
    SunlightSliderParams params = slider.params();
    params.value = 0.2 + (i++ % 96) / 160.0;
    slider.setParams(std::move(params));
    slider.renderer()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_SliderRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  meridale::ZoneDatabase::load();
  meridale::setHapticBackend({});
  return meridale::bench::runBenchmarks(argc, argv);
}
