#include "tests/e2e/crawl_states.h"

#include "tests/e2e/journey_steps.h"

namespace meridale::e2e {
namespace {

// The places a guest adds, each found by its name.
const QStringList kPlaces = {"Tokyo", "London",  "Sydney", "Paris",  "Berlin",
                             "Cairo", "Toronto", "Lima",   "Mumbai", "Nairobi"};

// Through the language sheet to `locale`, found by its English name.
bool chooseLanguage(AppProcess& app, const QString& locale, const QString& englishName) {
  app.request({{"cmd", "go"}, {"location", "/settings/language"}});
  if (!app.reaches("/settings/language")) return false;
  const Json field = {{"class", "QLineEdit"},
                      {"in", {{"class", "meridale::LanguageSelectionSheet"}}}};
  if (!app.tapUntil({{"class", "meridale::SettingsNavTile"}},
                    [&] { return !app.find(field).empty(); }))
    return false;
  app.expectOk({{"cmd", "type"}, {"text", englishName.toStdString()}, {"into", field}});
  const Json choice = {{"name", locale.toStdString()}, {"class", "meridale::VellWell"}};
  if (app.waitFor(choice).is_null()) return false;
  if (!app.tapUntil(choice, [&] { return app.find(choice).empty(); })) return false;
  app.request({{"cmd", "go"}, {"location", "/home"}});
  return app.reaches("/home");
}

// The other language runs in the light theme: the English one has the dark default.
bool chooseLightTheme(AppProcess& app) {
  app.request({{"cmd", "go"}, {"location", "/settings/appearance"}});
  if (!app.reaches("/settings/appearance") ||
      !app.click({{"class", "meridale::BrightnessToggle"}, {"index", 0}}))
    return false;
  app.request({{"cmd", "go"}, {"location", "/home"}});
  return app.reaches("/home");
}

bool inLanguage(AppProcess& app, const QString& locale) {
  dismissSignPost(app);
  return locale == "en" ||
         (chooseLanguage(app, locale, locale == "ar" ? "Arabic" : locale) && chooseLightTheme(app));
}

bool guest(AppProcess& app, const QString& locale) {
  return onboardAsGuest(app) && inLanguage(app, locale);
}

}  // namespace

std::vector<CrawlState> crawlStates(const QString& locale, int places) {
  const auto withPlaces = [locale, places](AppProcess& app, const QDeadlineTimer& halfTime) {
    if (!onboardAsGuest(app)) return false;
    for (int i = 0; i < places && i < kPlaces.size() && !halfTime.hasExpired(); ++i) {
      dismissSignPost(app);
      if (!addPlace(app, kPlaces[i], kPlaces[i])) return false;
    }
    return inLanguage(app, locale);
  };
  return {
      {"signed-out", [](AppProcess& app, const QDeadlineTimer&) { return app.reaches("/welcome"); },
       0.1},
      {"guest", [locale](AppProcess& app, const QDeadlineTimer&) { return guest(app, locale); },
       0.2, crawlRoutes()},
      // The add page is some presses deep from home, with a search that needs a place typed:
      // a crawl of its own starts there.
      {"adding",
       [locale](AppProcess& app, const QDeadlineTimer&) { return guest(app, locale); },
       0.15,
       {"/create"}},
      {"places", withPlaces, 0.2},
      {"offline",
       [locale](AppProcess& app, const QDeadlineTimer&) {
         return guest(app, locale) &&
                app.expectOk({{"cmd", "cloud"}, {"reachable", false}}).value("ok", false);
       },
       0.1},
      // Set before the language changes: the steps find the controls by their English texts.
      // Its set-up is the longest, hence the share; the crawl starts where the reminder shows.
      {"reminder-set",
       [locale](AppProcess& app, const QDeadlineTimer&) {
         if (!onboardAsGuest(app)) return false;
         dismissSignPost(app);
         return addPlace(app, kPlaces[0], kPlaces[0]) && setReminder(app, kPlaces[0]) &&
                inLanguage(app, locale);
       },
       0.25,
       {"/settings/reminders"}},
  };
}

QStringList crawlRoutes() {
  // The main pages first: a short crawl reaches them all; the onboarding ones redirect a guest.
  return {"/settings",
          "/home",
          "/create",
          "/settings/app",
          "/settings/account",
          "/settings/appearance",
          "/settings/language",
          "/settings/timezone",
          "/settings/reminders",
          "/settings/changelogs",
          "/settings/about",
          "/settings/about/licenses",
          "/sign-in",
          "/forgot-password",
          "/accessibility",
          "/verify-email",
          "/setup",
          "/welcome",
          "/demo",
          "/home"};
}

}  // namespace meridale::e2e
