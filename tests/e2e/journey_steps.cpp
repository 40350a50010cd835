#include "tests/e2e/journey_steps.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

namespace meridale::e2e {

std::optional<int> minutesOfDay(const QString& clockText) {
  static const QRegularExpression time(R"((\d{1,2}):(\d{2})(?::\d{2})?\s*([AaPp][Mm])?)");
  // Native digits (Arabic-Indic and the like) read as the digits they stand for.
  QString text = clockText;
  for (QChar& c : text)
    if (c.isDigit()) c = QChar('0' + c.digitValue());
  const QRegularExpressionMatch match = time.match(text);
  if (!match.hasMatch()) return std::nullopt;
  int hours = match.captured(1).toInt();
  const QString period = match.captured(3).toUpper();
  if (period == "AM" && hours == 12) hours = 0;
  if (period == "PM" && hours != 12) hours += 12;
  return hours * 60 + match.captured(2).toInt();
}

int minutesApart(int a, int b) {
  const int d = ((a - b) % 1440 + 1440) % 1440;
  return std::min(d, 1440 - d);
}

int nowInZone(const QTimeZone& zone) {
  const QTime time = QDateTime::currentDateTimeUtc().toTimeZone(zone).time();
  return time.hour() * 60 + time.minute();
}

}  // namespace meridale::e2e

namespace meridale::e2e {
namespace {

const Json kCard = {{"class", "meridale::EntityCard"}};

Json card(int index) {
  Json query = kCard;
  query["index"] = index;
  return query;
}

// Types into the location search that `field` opens and picks the first result whose text
// holds `result`.
bool searchAndPick(AppProcess& app, const Json& field, const QString& query,
                   const QString& result) {
  const Json search = {{"name", "CitySelectorField Focus Node"}};
  // A page still coming in takes no taps: tap again until the search opens. A search still
  // growing in may not take the text yet either; a tap then would land on the search itself.
  const bool opened = eventually(
      [&] {
        if (app.find(search).empty() && !app.click(field)) return false;
        return !app.waitFor(search, 1000).is_null();
      },
      15000);
  if (!opened) {
    ADD_FAILURE() << "the location search never opened\n" << app.describeScreen();
    return false;
  }
  // Shown, the search takes the keyboard: typing goes straight in.
  const bool focused = eventually([&] {
    return app.state().value("focus", Json::object()).value("name", "") ==
           search["name"].get<std::string>();
  });
  EXPECT_TRUE(focused) << "the location search did not take the focus: "
                       << app.state().value("focus", Json::object()).dump();
  app.snapshot("location-search");
  // Typed into the search field itself: a search still growing in may hand the focus back to
  // the page for a moment, and keys sent then would land in the page's own field. While it
  // is hidden so, the field is not there to type into: try again until it is.
  const Json searchField = {{"class", "QLineEdit"}, {"name", search["name"]}};
  const Json typing = {{"cmd", "type"}, {"text", query.toStdString()}, {"into", searchField}};
  if (!eventually([&] { return app.request(typing).value("ok", false); }, 5000)) {
    ADD_FAILURE() << "the location search field never took the text\n" << app.describeScreen();
    return false;
  }
  const Json tile = {{"class", "meridale::GeoNameTile"},
                     {"in", {{"class", "meridale::LocationSearchView"}}}};
  const Json name = {{"text", result.toStdString()}, {"in", tile}};
  if (app.waitFor(name, 15000).is_null()) {
    // What the search holds and shows comes first: a long screen dump may be cut in a log.
    QStringList shown;
    for (const Json& widget : app.find({{"in", {{"class", "meridale::LocationSearchView"}}}}))
      for (const char* key : {"value", "text"})
        if (!widget.value(key, "").empty()) shown << QString::fromStdString(widget[key]);
    ADD_FAILURE() << "no result " << result.toStdString() << " for " << query.toStdString()
                  << "; the search shows: " << shown.join(" | ").toStdString() << "\n"
                  << app.describeScreen();
    return false;
  }
  Json pick = name;
  pick["cmd"] = "click";
  if (!app.expectOk(pick).value("ok", false)) return false;
  // The search fades out over the page; taps meanwhile would land on it.
  const bool closed = eventually(
      [&] {
        return app.find({{"class", "meridale::LocationSearchView"}}).empty();
      },
      5000);
  EXPECT_TRUE(closed) << "the location search stayed open";
  return closed;
}

}  // namespace

QStringList cardNames(AppProcess& app) {
  QStringList names;
  const std::size_t cards = app.find(kCard).size();
  for (std::size_t i = 0; i < cards; ++i) {
    // The header's second line is the title; the first the place.
    const Json lines =
        app.find({{"class", "meridale::entity_card::ElidedLabel"}, {"in", card(int(i))}});
    names << (lines.size() >= 2 ? QString::fromStdString(lines[1].value("text", "")) : QString());
  }
  return names;
}

std::optional<QString> cardClock(AppProcess& app, const QString& name) {
  const QStringList names = cardNames(app);
  const int index = name.isEmpty() ? 0 : int(names.indexOf(name));
  if (index < 0 || index >= names.size()) return std::nullopt;
  // The clock is read as its time and date; the badge's "+5:00" is no clock.
  for (const Json& widget : app.find({{"in", card(index)}})) {
    const QString text = QString::fromStdString(widget.value("text", ""));
    if (widget.value("class", "").find("DifferenceBadge") == std::string::npos &&
        minutesOfDay(text))
      return text;
  }
  return std::nullopt;
}

bool onboardAsGuest(AppProcess& app) {
  if (!app.reaches("/welcome")) return false;
  app.snapshot("welcome");
  if (!app.tapTo({{"text", "Get Started"}, {"class", "meridale::PrimaryButton"}}, "/setup"))
    return false;
  return finishSetup(app);
}

bool leadsTo(AppProcess& app, const Json& control, const QString& from, const QString& next,
             int timeoutMs) {
  if (!app.tapUntil(
          control, [&] { return app.location() != from; }, timeoutMs))
    return false;
  const QString reached = app.location();
  EXPECT_EQ(reached, next) << "the first run left " << from.toStdString() << " for the wrong page";
  return reached == next;
}

namespace {

const Json kNext = {{"text", "Next"}, {"class", "meridale::PrimaryButton"}};

Json demoCard(int index) { return {{"class", "meridale::DemoGuidedCard"}, {"index", index}}; }

// The demo's three steps: the own card's slider ("You", the last card), then the place's
// (the second), then a look at the own clock's picker. A step the page was not ready for
// (still coming in) is simply done again.
bool finishDemo(AppProcess& app) {
  const auto slide = [&](int card) {
    app.request({{"cmd", "drag"},
                 {"class", "meridale::SunlightSlider"},
                 {"in", demoCard(card)},
                 {"from", {0.5, 0.5}},
                 {"to", {0.8, 0.5}}});
  };
  const Json picker = {{"class", "meridale::ModalEntry"}};
  const auto nextEnabled = [&] {
    const Json found = app.find(kNext);
    return !found.empty() && found[0].value("enabled", false);
  };
  const bool done = eventually(
      [&] {
        slide(2);
        slide(1);
        app.request({{"cmd", "click"}, {"class", "meridale::ClockWidget"}, {"in", demoCard(2)}});
        if (!app.waitFor(picker, 3000).is_null()) {
          // A tap on the barrier dismisses it: that too completes the step.
          app.request({{"cmd", "click"}, {"class", "meridale::ModalEntry"}, {"at", {0.5, 0.05}}});
          eventually([&] { return app.find(picker).empty(); }, 3000);
        }
        return eventually(nextEnabled, 1000);
      },
      30000);
  if (!done) {
    ADD_FAILURE() << "the demo never offered to go on\n" << app.describeScreen();
    return false;
  }
  app.snapshot("demo-done");
  return true;
}

}  // namespace

bool fillField(AppProcess& app, const char* field, const char* text) {
  const Json edit = {{"class", "QLineEdit"}, {"in", {{"name", field}}}};
  if (!app.click(edit)) return false;
  return app.expectOk({{"cmd", "type"}, {"text", text}, {"into", edit}}).value("ok", false);
}

bool openEmailForm(AppProcess& app, bool signUp) {
  if (!app.reaches("/welcome")) return false;
  if (!app.tapTo({{"class", "meridale::LinkButton"}}, "/sign-in")) return false;
  const Json email = {{"name", "email"}};
  if (!app.tapUntil(
          {{"name", "password"}, {"hidden", true}, {"class", "meridale::ProviderButton"}},
          [&] { return !app.find(email).empty(); }, 3000) &&
      app.find(email).empty())
    return false;
  if (signUp && app.find({{"name", "confirmPassword"}}).empty()) {
    if (!app.tapUntil({{"name", "switchLine"}}, [&] {
          return !app.find({{"name", "confirmPassword"}}).empty();
        }))
      return false;
  }
  return true;
}

bool finishSetup(AppProcess& app, bool trayAskedBefore) {
  if (!searchAndPick(app, {{"name", "LocationSelectorField Focus"}}, "New York", "New York City"))
    return false;
  if (app.waitFor({{"class", "meridale::AutoDetectTimezoneTile"}}).is_null()) {
    ADD_FAILURE() << "the pick did not reach the setup page\n" << app.describeScreen();
    return false;
  }
  app.snapshot("setup");
  // The first run's order: setup, the demo, the dock-or-tray choice, then home.
  if (!leadsTo(app, kNext, "/setup", "/demo", 30000)) return false;
  app.snapshot("demo");
  if (!finishDemo(app)) return false;
  // The dock-or-tray question is asked once on a computer, whoever signs in.
  if (trayAskedBefore) return leadsTo(app, kNext, "/demo", "/home", 15000);
  if (!leadsTo(app, kNext, "/demo", "/accessibility?onboarding=true", 15000)) return false;
  app.snapshot("tray-choice");
  return leadsTo(app, {{"text", "Skip"}, {"class", "meridale::SecondaryButton"}},
                 "/accessibility?onboarding=true", "/home", 15000);
}

bool pickPlaceToAdd(AppProcess& app, const QString& query, const QString& result) {
  if (!app.tapTo({{"class", "meridale::AddEntityButton"}}, "/create")) return false;
  if (!searchAndPick(app, {{"name", "LocationSelectorField Focus"}}, query, result)) return false;
  app.snapshot("add-" + result.toLower());
  return true;
}

bool addPlace(AppProcess& app, const QString& query, const QString& result,
              const std::function<bool()>& onDetails) {
  if (!pickPlaceToAdd(app, query, result)) return false;
  const Json save = {{"text", "Save"}, {"class", "meridale::PrimaryButton"}};
  if (!app.tapUntil({{"text", "Next"}, {"class", "meridale::PrimaryButton"}},
                    [&] { return !app.find(save).empty(); }))
    return false;
  app.snapshot("add-details");
  if (onDetails && !onDetails()) return false;
  return app.tapTo(save, "/home");
}

double shareOfColour(AppProcess& app, const Json& query, const QColor& colour) {
  const Json found = app.find(query);
  const Json window = app.state().value("window", Json::object());
  if (found.empty() || !window.contains("rect")) return -1;
  QTemporaryDir dir;
  const QString path = dir.path() + "/window.png";
  if (!app.request({{"cmd", "screenshot"}, {"path", path.toStdString()}}).value("ok", false))
    return -1;
  const QImage shot(path);
  const Json& r = found[0]["rect"];
  const Json& w = window["rect"];
  const QRect area(r[0].get<int>() - w[0].get<int>(), r[1].get<int>() - w[1].get<int>(),
                   r[2].get<int>(), r[3].get<int>());
  const QRect inside = area.intersected(shot.rect());
  if (inside.isEmpty()) return -1;
  int close = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      const int d = std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue());
      if (d < 48) ++close;
    }
  }
  return double(close) / double(inside.width() * inside.height());
}

QString openEntity(AppProcess& app, const QString& name) {
  int index = -1;
  eventually([&] { return (index = int(cardNames(app).indexOf(name))) >= 0; });
  if (index < 0) {
    ADD_FAILURE() << "no card " << name.toStdString() << "\n" << app.describeScreen();
    return {};
  }
  const Json title = {
      {"class", "meridale::EntityCardHeader"}, {"in", card(index)}, {"at", {0.35, 0.5}}};
  // A tutorial sign post can come up over the list at any moment and takes every tap.
  dismissSignPost(app);
  QString reached;
  app.tapUntil(title, [&] {
    reached = app.location();
    if (reached.startsWith("/entity/")) return true;
    dismissSignPost(app);
    return false;
  });
  return reached.startsWith("/entity/") ? reached : QString();
}

namespace {

// The home page's tutorial sign posts come up a second after it shows, and again after each
// dismissal until both were seen; their backdrop takes every tap. A person dismisses them.
void dismissSignPosts(AppProcess& app) {
  for (int shown = 0; shown < 4 && !app.find({{"name", "SignPostDismiss"}}).empty(); ++shown) {
    app.click({{"name", "SignPostDismiss"}});
    eventually([&] { return app.find({{"name", "SignPostTapLayer"}}).empty(); }, 3000);
  }
}

}  // namespace

bool setReminder(AppProcess& app, const QString& place, std::optional<int> minutes,
                 const std::function<bool()>& onForm) {
  int index = -1;
  eventually([&] { return (index = int(cardNames(app).indexOf(place))) >= 0; });
  if (index < 0) {
    ADD_FAILURE() << "no card " << place.toStdString() << "\n" << app.describeScreen();
    return false;
  }
  // A short drag picks a step, keys move by one.
  const Json slider = {{"class", "meridale::SunlightSlider"}, {"in", card(index)}};
  const auto clock = [&] {
    const std::optional<QString> text = cardClock(app, place);
    return text ? minutesOfDay(*text).value_or(-1) : -1;
  };
  // Near sunrise, noon or sunset a drag snaps to the event, off the quarter-hour grid the keys
  // step along; a person drags the other way until the clock shows a quarter hour.
  int drags = 0;
  const bool scrubbed = eventually(
      [&] {
        dismissSignPosts(app);
        const double to = drags++ % 2 == 0 ? 0.53 : 0.47;
        Json drag = slider;
        drag.update({{"cmd", "drag"}, {"from", {0.5, 0.5}}, {"to", {to, 0.5}}, {"steps", 6}});
        app.expectOk(drag);
        return eventually(
            [&] {
              const int now = clock();
              return now >= 0 && now % 15 == 0 && !app.find({{"text", "Set Reminder"}}).empty();
            },
            1500);
      },
      15000);
  if (!scrubbed) {
    ADD_FAILURE() << "the card never offered a reminder at a quarter hour\n"
                  << app.describeScreen();
    return false;
  }
  for (int step = 0; minutes && step < 96 && clock() != *minutes; ++step) {
    const int apart = ((*minutes - clock()) % 1440 + 1440) % 1440;
    Json key = slider;
    key.update({{"cmd", "key"}, {"key", apart <= 720 ? "Right" : "Left"}});
    const int before = clock();
    app.expectOk(key);
    eventually([&] { return clock() != before; }, 2000);
  }
  if (minutes && clock() != *minutes) {
    ADD_FAILURE() << "the card's clock never reached " << *minutes << " minutes\n"
                  << app.describeScreen();
    return false;
  }

  // The first reminder explains notifications and asks for them before its sheet opens.
  const Json form = {{"name", "SetReminderForm"}};
  const Json enable = {{"name", "EnableNotificationsButton"}};
  const auto sheetShown = [&] { return !app.find(form).empty() || !app.find(enable).empty(); };
  const bool opened = eventually(
      [&] {
        if (sheetShown()) return true;
        dismissSignPosts(app);
        app.click({{"text", "Set Reminder"}});
        return eventually(sheetShown, 1500);
      },
      15000);
  if (!opened) {
    ADD_FAILURE() << "\"Set Reminder\" opened no sheet\n" << app.describeScreen();
    return false;
  }
  if (app.find(form).empty()) {
    app.snapshot("enable-notifications");
    // Allowing notifications the first time asks, once, whether to start at login.
    const Json offer = {{"text", "Deliver reminders after you log in?"}};
    if (!app.tapUntil(enable, [&] { return !app.find(form).empty() || !app.find(offer).empty(); }))
      return false;
    if (!app.find(offer).empty()) {
      app.snapshot("start-at-login");
      if (!app.tapUntil({{"name", "confirm"}}, [&] { return !app.find(form).empty(); }))
        return false;
    }
  }
  app.snapshot("set-reminder");
  if (onForm && !onForm()) return false;
  if (!app.tapUntil({{"name", "SaveButton"}}, [&] {
        return !app.find({{"name", "ConfirmationTitle"}}).empty();
      }))
    return false;
  app.snapshot("reminder-saved");
  return app.tapUntil({{"name", "DoneButton"}}, [&] {
    return app.find({{"name", "SetReminderBottomSheet"}}).empty();
  });
}

void dismissSignPost(AppProcess& app) {
  if (app.find({{"name", "SignPostDismiss"}}).empty()) return;
  app.click({{"name", "SignPostDismiss"}});
  EXPECT_TRUE(eventually(
      [&] {
        return app.find({{"name", "SignPostTapLayer"}}).empty();
      },
      3000))
      << "the sign post stayed after its dismissal";
}

}  // namespace meridale::e2e
