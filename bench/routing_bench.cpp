// One navigation over the app's full route table: parsing, matching, the top-level redirect and
// the guards, as a go runs them before any page is built.
#include <benchmark/benchmark.h>

#include "app/routing/app_routes.h"
#include "app/routing/router.h"

namespace meridale {
namespace {

RouteGuardValues onboardedUser() {
  AuthUser user;
  user.uid = "u1";
  user.emailVerified = true;
  return {.onboarded = true,
          .isAuthenticated = true,
          .hasAccount = true,
          .hasUser = true,
          .currentUser = user};
}

void resolveOne(benchmark::State& state, const char* location, RouteGuardValues values) {
  Router router(appRouterConfig("/home", [values] { return values; }));
  for (auto _ : state) benchmark::DoNotOptimize(router.resolve(location));
}

// The deepest route: three levels, matched after most of the table.
void BM_ResolveLicenses(benchmark::State& state) {
  resolveOne(state, "/settings/about/licenses", onboardedUser());
}
// A path parameter, a query and the entity guard.
void BM_ResolveEntityWithQuery(benchmark::State& state) {
  resolveOne(state, "/entity/4fQx9bT0aZ?tab=reminders", onboardedUser());
}
// Two redirects: "/" to "/home", then the onboarding guard to "/sign-in".
void BM_ResolveRootSignedOut(benchmark::State& state) {
  resolveOne(state, "/", RouteGuardValues{.notOnboarded = true});
}
// No route matches: every entry of the table is tried.
void BM_ResolveUnknown(benchmark::State& state) {
  resolveOne(state, "/no/such/place", onboardedUser());
}

BENCHMARK(BM_ResolveLicenses);
BENCHMARK(BM_ResolveEntityWithQuery);
BENCHMARK(BM_ResolveRootSignedOut);
BENCHMARK(BM_ResolveUnknown);

}  // namespace
}  // namespace meridale
