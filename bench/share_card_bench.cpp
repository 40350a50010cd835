// One share card rendered off screen into a 1024-wide PNG: layout, paint and encode, with no
// picture to wait for (the entity shows its icon).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/pages/entity/share/entity_passport_card.h"
#include "app/pages/entity/share/widget_renderer.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/role.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"

namespace {

using namespace meridale;

// Sets up one offscreen application, then renders the same entity's card again and again. The box,
// the entity, the theme and the language are made once, before the loop; the theme and language
// hang on a window that is passed to the renderer with a build function. The static argc and argv
// must outlive the application, which keeps referring to them.
void ensureApp() {
  static int argc = 1;
  static char name[] = "share_card_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit the platform plugin is gone before a static application's
    // input devices would be.
    new QApplication(argc, argv);
  }
}

void BM_ShareCardToPng(benchmark::State& state) {
  ensureApp();
  // Loaded ahead of the loop, so reading the zones is not part of a card's time.
  ZoneDatabase::load();
  QTemporaryDir dir;
  BoxStore boxes(dir.path());
  Box& box = *QCoro::waitFor(boxes.openBox(SettingsBox::kBoxName));
  const Entity anna("anna1", "u1", {{"u1", Role::admin}},
                    std::make_shared<GeoNameModel>(2950159, "Berlin", "Germany", "DE",
                                                   "Europe/Berlin", 52.52437, 13.41053),
                    {.name = "Anna", .colorKey = "peacock", .iconKey = "work"});
  const ShareEnvironment environment{.settings = &box,
                                     .user = [&anna] { return std::optional<Entity>(anna); }};
  QWidget window;
  ThemeProvider theme(getDarkTheme(0));
  AncestorLookup::provide(&window, &theme);
  new LocalizationScope(&window, AppLocale(u"en"));
  window.resize(460, 400);
  window.show();
  // The renderer supplies the parent and gets a new card from each call, so building the widget is
  // measured along with painting it.
  const std::function<QWidget*(QWidget*)> build = [&](QWidget* parent) -> QWidget* {
    return new EntityPassportCard(anna, {.showDetails = true}, environment, parent);
  };
  for (auto _ : state) {
    // The render is a coroutine; waitFor runs the event loop until it finishes, so the iteration
    // spans all of it.
    const RenderedImage image =
        QCoro::waitFor(WidgetRenderer::createImageFromWidget(build, &window));
    if (!image.bytes) state.SkipWithError("rendering failed");
    benchmark::DoNotOptimize(image.bytes->constData());
  }
}
BENCHMARK(BM_ShareCardToPng)->Unit(benchmark::kMillisecond);

}  // namespace
