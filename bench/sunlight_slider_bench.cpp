// Dragging the first card's sunlight slider on the home list of 50 entities (or
// MERIDALE_BENCH_ENTITIES), its view 8 or 50 cards tall, frame by frame from the mouse event
// to the end of the view's next paint: the real cards, time controls and list, offscreen (the
// window around them, its panels and the X server are in bench/home_drag_bench); and the cost
// of placing 1 and 50 suns on the wave.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "app/pages/home/entity_item_view.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/sky/sky.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/slider/sunlight_slider_renderer.h"
#include "app/utils/feedback.h"
#include "app/utils/sfx_service.h"
#include "bench/bench_entities.h"
#include "bench/bench_main.h"
#include "bench/frame_timing.h"
#include "bench/home_list_fixture.h"
#include "packages/core/geo_name_model.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"

#include <QCoro/QCoroTask>

namespace {

using namespace meridale;

Box& openSettings(BoxStore& store) { return *QCoro::waitFor(store.openBox(SettingsBox::kBoxName)); }

constexpr int kCards = 50;
const int kFollowers = meridale::bench::entityCount(kCards);
constexpr int kCardWidth = 400;
constexpr int kMoves = 240;

// The real home list with its cards, its view `visibleCards` rows tall: a drag on the first
// card's slider moves the screen's time controls, and every card in view follows.
struct DragScene {
  explicit DragScene(int visibleCards) : list(kFollowers) {
    QWidget* first = list.view.rows().front();
    list.view.resize(kCardWidth, std::min(visibleCards, kFollowers) * first->height());
    list.settle();
    slider = static_cast<EntityItemView*>(first)->card()->slider();
  }

  void send(QEvent::Type type, double x, Qt::MouseButtons held) {
    const QPointF at(x, slider->height() / 2.0);
    QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(slider, &event);
  }

  // The refreshes a move queued, the animations' next 8 ms and the view's next paint.
  void frame() {
    WidgetObserver::flushAll();
    list.clock.advance(8);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  }

  home_bench::HomeListFixture list;
  SunlightSlider* slider = nullptr;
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
  scene.slider->renderer()->installEventFilter(&sliderPaints);
  static_cast<EntityItemView*>(scene.list.view.rows()[1])
      ->card()
      ->sky()
      ->findChild<QWidget*>("skyLayer")
      ->installEventFilter(&skyPaints);
  scene.send(QEvent::MouseButtonPress, 100, Qt::LeftButton);
  scene.frame();
  std::vector<double> frameMs;
  frameMs.reserve(kMoves);
  int move = 0;
  for (auto _ : state) {
    // 3 px a move, out and back: a step of the default 96 every move or two.
    const int leg = move % kMoves;
    const double x = 100 + 3.0 * (leg < kMoves / 2 ? leg : kMoves - leg);
    bench::timeFrame(state, frameMs, [&] {
      scene.send(QEvent::MouseMove, x, Qt::LeftButton);
      scene.frame();
    });
    ++move;
  }
  scene.send(QEvent::MouseButtonRelease, 100, {});
  scene.frame();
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
  SfxService sfx(nullptr, [] { return 0; });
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
