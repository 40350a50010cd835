// The catalogue as code outside the view tree uses it: the duration text looks up the catalogue
// for the stored choice and reads one message on every call.
#include <benchmark/benchmark.h>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"

namespace {

using meridale::AppLocale;

QList<AppLocale> fivePreferred() {
  QList<AppLocale> out;
  for (const char* tag : {"cy_GB", "fr_CH", "de_AT", "pt_BR", "zh_Hant_TW"})
    out.append(*AppLocale::parse(QString::fromLatin1(tag)));
  return out;
}

void BM_LookupForStoredChoiceAndOneMessage(benchmark::State& state) {
  const meridale::ScopedPreferredLocales platform(fivePreferred());
  const std::optional<AppLocale> stored =
      state.range(0) ? AppLocale::parse(u"en_GB") : std::nullopt;
  for (auto _ : state) {
    const auto l10n = meridale::lookupAppLocalizationsFor(stored);
    benchmark::DoNotOptimize(l10n->settingsAboutVersionWithBuild("45", "2.3.0"));
  }
}
BENCHMARK(BM_LookupForStoredChoiceAndOneMessage)->ArgName("stored")->Arg(0)->Arg(1);

void BM_ResolveOverFivePreferred(benchmark::State& state) {
  const meridale::ScopedPreferredLocales platform(fivePreferred());
  for (auto _ : state) benchmark::DoNotOptimize(meridale::resolveAppLocale(std::nullopt));
}
BENCHMARK(BM_ResolveOverFivePreferred);

// The platform's own list, as the app reads it when no test replaces it.
void BM_ResolveFromTheSystemLocale(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(meridale::resolveAppLocale(std::nullopt));
}
BENCHMARK(BM_ResolveFromTheSystemLocale);

void BM_ReadTheSystemsPreferredLocales(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(meridale::platformPreferredLocales());
}
BENCHMARK(BM_ReadTheSystemsPreferredLocales);

}  // namespace
