#include "tests/e2e/crawler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <algorithm>

#include "tests/e2e/crawl_pixels.h"
#include "tests/support/test_time_scale.h"

namespace meridale::e2e {
namespace {

QString textOf(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Pages a person starts from, and the demo, a step of the first run that only goes on;
// every other page needs a way back.
const QStringList kRootLocations = {"/home", "/welcome", "/internet-required", "/demo"};

// What a text field gets typed into it: a place the search knows, nothing, far too much, and
// right-to-left text.
const QStringList kFieldInputs = {"Lisbon", "", QString(300, 'W'),
                                  QString::fromUtf8("لشبونة مدينة جميلة")};

// How long after a press that seemed to do nothing the screen is looked at again.
constexpr int kLateEffectMs = 700;

// Below this share of changed pixels two screenshots show the same settled screen (a caret
// blinking, a seconds digit ticking).
constexpr double kStillShare = 0.002;

}  // namespace

Crawler::Crawler(AppProcess& app, const Catalogue& catalogue, FindingLog& findings,
                 std::uint64_t seed, Options options)
    : m_app(app),
      m_catalogue(catalogue),
      m_findings(findings),
      m_random(seed ^ qHash(options.state)),
      m_options(std::move(options)) {
  m_outputSeen = m_app.errors().size();
}

QImage Crawler::grab() {
  const QString path = testOutputFolder() + "/crawl-current.png";
  QDir().mkpath(testOutputFolder());
  QFile::remove(path);
  m_app.request({{"cmd", "screenshot"}, {"path", path.toStdString()}});
  return QImage(path).convertToFormat(QImage::Format_RGB32);
}

Screen Crawler::capture(const QString& location, QImage shot) {
  Screen screen;
  screen.location = location;
  screen.shot = std::move(shot);
  screen.page = m_app.request({{"cmd", "page"}}).value("page", Json::object());
  screen.texts = m_app.request({{"cmd", "texts"}}).value("texts", Json::array());
  screen.controls = m_app.request({{"cmd", "controls"}}).value("controls", Json::array());
  return screen;
}

// Waits until the route, the pages on the screen and its pixels hold still, then reads it.
std::optional<Screen> Crawler::settle(int timeoutMs) {
  QImage last;
  QString lastLocation;
  int still = 0;
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    if (!m_app.running()) return std::nullopt;
    const QString location = m_app.location();
    const Json page = m_app.request({{"cmd", "page"}}).value("page", Json::object());
    QImage shot = grab();
    const bool oneScreen = page.value("scaffolds", 0) <= 1;
    if (!last.isNull() && location == lastLocation && oneScreen &&
        changedShare(last, shot) < kStillShare)
      ++still;
    else
      still = 0;
    last = shot;
    lastLocation = location;
    // Twice the same: no transition, fade or scroll is under way.
    if (still >= 2) {
      Screen screen = capture(location, last);
      // What came in while it was read (a sign post) would be judged on pixels without it.
      QImage again = grab();
      if (changedShare(last, again) < kStillShare) return screen;
      still = 0;
      last = std::move(again);
    }
    QTest::qWait(100);
  }
  if (!m_app.running() || last.isNull()) return std::nullopt;
  // It keeps moving (a spinner, a sky): judged by what it says, not by its pixels.
  Screen screen = capture(m_app.location(), std::move(last));
  screen.still = false;
  return screen;
}

void Crawler::report(const QString& rule, const QString& message, const QString& screenKey,
                     const QString& control) {
  Finding finding{rule, screenKey.isEmpty() ? m_path.value(0) : screenKey, pathText(), message,
                  control};
  finding.screen = QString("%1: %2").arg(m_options.state, finding.screen);
  if (m_findings.add(finding))
    std::printf("crawl finding [%s] %s: %s\n  after: %s\n", rule.toLocal8Bit().constData(),
                finding.screen.toLocal8Bit().constData(), message.toLocal8Bit().constData(),
                finding.path.toLocal8Bit().constData());
}

QString Crawler::pathText() const {
  // The last steps are what a replay needs; the seed gives the rest.
  const QStringList steps = m_path.size() > 10 ? m_path.mid(m_path.size() - 10) : m_path;
  return steps.join(" > ");
}

bool Crawler::checkAlive() {
  const QByteArray output = m_app.errors();
  const QByteArray fresh = output.mid(m_outputSeen);
  m_outputSeen = output.size();
  for (const char* marker : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                             "SUMMARY: UndefinedBehaviorSanitizer"}) {
    const qsizetype at = fresh.indexOf(marker);
    if (at >= 0) {
      report("process-alive", QString("the sanitizer reported: %1")
                                  .arg(QString::fromLocal8Bit(fresh.mid(at, 1500)).trimmed()));
      m_stopped = true;
      return false;
    }
  }
  if (!m_app.running()) {
    report("process-alive",
           QString("the app died (%1); its last output:\n%2")
               .arg(m_app.exitDescription(), QString::fromLocal8Bit(output.right(1500)).trimmed()));
    m_stopped = true;
    return false;
  }
  return true;
}

void Crawler::go(const QString& location) {
  m_app.request({{"cmd", "go"}, {"location", location.toStdString()}});
  m_path = QStringList{"go " + location};
}

void Crawler::judgeOnce(const Screen& screen) {
  const QString key = screen.key();
  m_locationOf.insert(key, screen.location);
  if (m_judged.contains(key)) return;
  m_judged.insert(key);
  noteEndings(screen);
  QDir().mkpath(testOutputFolder());
  QString name = key;
  name.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
  screen.shot.save(QString("%1/crawl-%2-%3-%4.png")
                       .arg(testOutputFolder())
                       .arg(++m_shots, 3, 10, QChar('0'))
                       .arg(m_options.state, name));
  for (const RuleFailure& failure : judgeScreen(screen, m_catalogue, m_options.rightToLeft))
    report(failure.rule, failure.message, key, failure.control);
  checkKeyboardReach(screen);
  checkFocus(screen);
  checkWayBack(screen);
}

// The focus is on a control that shows; every control a person presses or types into is named
// for a screen reader and reached with Tab, and every stop of Tab shows and is named; the app
// walks Tab round the window itself and puts the focus back.
void Crawler::checkKeyboardReach(const Screen& screen) {
  for (const RuleFailure& failure : judgeFocus(screen.page))
    report(failure.rule, failure.message, screen.key(), failure.control);
  const Json answer = m_app.request({{"cmd", "keyboardReach"}});
  if (!answer.value("ok", false)) return;
  const Json controls = answer.value("controls", Json::array());
  std::vector<RuleFailure> failures = judgeKeyboardReach(controls);
  for (RuleFailure& failure : judgeTabStops(answer.value("stops", Json::array()), controls))
    failures.push_back(std::move(failure));
  for (const RuleFailure& failure : failures)
    report(failure.rule, failure.message, screen.key(), failure.control);
}

// Tab moves the focus to the next control; that control must look different for it.
void Crawler::checkFocus(const Screen& screen) {
  QSet<std::string> controls;
  for (const Json& control : screen.controls) controls.insert(control.value("id", ""));
  QImage before = screen.shot;
  std::string previous = screen.page.contains("focus") ? screen.page["focus"].value("id", "") : "";
  for (int tab = 0; tab < 2; ++tab) {
    m_app.request({{"cmd", "key"}, {"key", "Tab"}});
    const std::optional<Screen> after = settle(4000);
    if (!after || after->key() != screen.key()) return;
    const Json focus = after->page.value("focus", Json());
    const std::string id = focus.is_object() ? focus.value("id", "") : "";
    if (after->still && screen.still && !id.empty() && id != previous && controls.contains(id) &&
        !focusShows(before, after->shot, focus["wrect"]))
      report("focus-visible",
             QString("Tab moved the focus to %1 \"%2\" and nothing shows it")
                 .arg(textOf(focus["class"]), textOf(focus["text"])),
             screen.key());
    previous = id;
    before = after->shot;
  }
}

// Every page but the start pages has a back control, or Escape leaves it.
void Crawler::checkWayBack(const Screen& screen) {
  if (!screen.page["layers"].empty() || kRootLocations.contains(screen.location)) return;
  if (!screen.page["backs"].empty()) return;
  m_app.request({{"cmd", "key"}, {"key", "Escape"}});
  m_path << "Escape";
  const std::optional<Screen> after = settle(6000);
  if (!checkAlive() || !after) return;
  if (after->location == screen.location)
    report("way-back",
           QString("no way back from %1: no back button, and Escape stays").arg(screen.location),
           screen.key());
}

std::vector<Crawler::Action> Crawler::actionsOf(const Screen& screen) {
  std::vector<Action> actions;
  QMap<QString, int> seen;
  for (const Json& control : screen.controls) {
    const QString kind = textOf(control["kind"]);
    QString text = textOf(control["text"]);
    if (text.isEmpty()) text = textOf(control.value("tooltip", Json("")));
    QString base = QString("%1 %2 '%3' \"%4\"")
                       .arg(kind, textOf(control["class"]), textOf(control["name"]), text.left(40));
    // Fields change their text as they are typed into: their place names them.
    if (kind == "field")
      base = QString("field %1 '%2'").arg(textOf(control["class"]), textOf(control["name"]));
    base += QString(" #%1").arg(seen[base]++);
    const QString label =
        QString("%1 \"%2\"").arg(kind, text.isEmpty() ? textOf(control["class"]) : text.left(40));
    // The controls that end the state; a time's "Reset" ends only the picked time.
    const bool ending = m_catalogue.isTextOfKeyLike(
        text, {"ResetApp", "LogOut", "SignOut", "Delete", "Remove", "Unlink"});
    if (kind == "field") {
      for (const QString& input : kFieldInputs)
        actions.push_back({base + " <" + input.left(12) + ">", label, control, input});
    } else {
      actions.push_back({base, label, control, {}, false, ending});
    }
  }
  actions.push_back({"key Escape", "Escape", Json(), {}, true});
  return actions;
}

std::optional<Crawler::Action> Crawler::actionOn(const Screen& screen, const QString& key) {
  for (Action& action : actionsOf(screen))
    if (action.key == key) return std::move(action);
  return std::nullopt;
}

void Crawler::noteEndings(const Screen& screen) {
  const QString key = screen.key();
  if (key != screen.location && !m_openers.contains(key)) return;
  const QString opener = m_openers.value(key);
  for (const Action& action : actionsOf(screen)) {
    if (!action.ending) continue;
    const Ending ending{screen.location, opener, action.key};
    if (std::none_of(m_endings.begin(), m_endings.end(), [&](const Ending& known) {
          return known.location == ending.location && known.opener == ending.opener &&
                 known.action == ending.action;
        }))
      m_endings.push_back(ending);
  }
}

std::vector<Crawler::Ending> Crawler::endings() {
  std::vector<Ending> order = m_endings;
  std::shuffle(order.begin(), order.end(), m_random);
  // A page's own (a reset, a sign-out) ends more than one a sheet holds (a deletion).
  std::stable_partition(order.begin(), order.end(),
                        [](const Ending& ending) { return ending.opener.isEmpty(); });
  return order;
}

bool Crawler::pressEnding(const Ending& ending) {
  go(ending.location);
  // Judged when it was found: an Escape of the way-back check would leave it now.
  std::optional<Screen> screen = settle();
  if (!checkAlive() || !screen) return false;
  std::optional<Action> action;
  if (!ending.opener.isEmpty()) {
    const std::optional<Action> opener = actionOn(*screen, ending.opener);
    if (!opener) return false;
    m_path << opener->label;
    perform(*opener);
    screen = settle();
    if (!checkAlive() || !screen) return false;
  }
  action = actionOn(*screen, ending.action);
  if (!action) {
    if (!ending.opener.isEmpty()) m_app.request({{"cmd", "key"}, {"key", "Escape"}});
    return false;
  }
  // The control, then what it asks to confirm (the sheet's button that ends the state too).
  for (int step = 0; step < 3 && action; ++step) {
    const QString from = screen->key();
    m_path << action->label;
    ++m_actions;
    perform(*action);
    screen = settle();
    if (!checkAlive() || !screen) return true;
    m_leadsTo[from].insert(action->key, screen->key());
    action.reset();
    // Past the state's end the language may be the system's again: the other states judge
    // those screens.
    if (screen->page["layers"].empty()) break;
    judgeOnce(*screen);
    if (!checkAlive()) return true;
    for (const Action& next : actionsOf(*screen))
      if (next.ending) action = next;
  }
  // What the end of the state redraws comes after it (a language handed back, a page rebuilt).
  QTest::qWait(1500);
  settle();
  checkAlive();
  return true;
}

std::optional<Crawler::Action> Crawler::nextAction(const Screen& screen) {
  const QString key = screen.key();
  std::vector<Action> actions = actionsOf(screen);
  noteEndings(screen);
  // What ends the state waits for the end of its crawl.
  std::erase_if(actions, [](const Action& action) { return action.ending; });
  QStringList& order = m_order[key];
  // New actions go first, shuffled (what a press just brought up is used while it shows:
  // the results of a search, a button fading in); the ones that end the state go last.
  QStringList fresh, late;
  for (const Action& action : actions)
    if (!order.contains(action.key)) (action.last ? late : fresh) << action.key;
  std::shuffle(fresh.begin(), fresh.end(), m_random);
  std::shuffle(late.begin(), late.end(), m_random);
  order = fresh + order + late;
  const auto find = [&](const QString& actionKey) -> std::optional<Action> {
    for (const Action& action : actions)
      if (action.key == actionKey) return action;
    return std::nullopt;
  };
  // Untried first, the ones that end the state after everything else here.
  for (int pass = 0; pass < 2; ++pass)
    for (const QString& actionKey : order) {
      if (m_tried[key].contains(actionKey)) continue;
      if (auto action = find(actionKey); action && action->last == (pass == 1)) return action;
    }
  // Then again whatever led to a screen that still has something untried.
  for (const QString& actionKey : order) {
    const QString target = m_leadsTo[key].value(actionKey);
    if (target.isEmpty() || target == key || m_repeats[key + actionKey] >= 2) continue;
    const QSet<QString>& done = m_tried[target];
    const bool open = std::any_of(m_order[target].begin(), m_order[target].end(),
                                  [&](const QString& a) { return !done.contains(a); });
    if (!open) continue;
    if (auto action = find(actionKey)) {
      ++m_repeats[key + actionKey];
      return action;
    }
  }
  return std::nullopt;
}

void Crawler::perform(const Action& action) {
  ++m_actions;
  const Json& control = action.control;
  if (control.is_null()) {
    m_app.request({{"cmd", "key"}, {"key", "Escape"}});
  } else if (textOf(control["kind"]) == "field") {
    const Json field = {{"id", control["id"]}};
    Json click = field;
    click["cmd"] = "click";
    m_app.request(click);
    m_app.request({{"cmd", "key"}, {"key", "A"}, {"control", true}, {"id", control["id"]}});
    m_app.request({{"cmd", "key"}, {"key", "Backspace"}, {"id", control["id"]}});
    if (!action.input.isEmpty())
      m_app.request({{"cmd", "type"}, {"text", action.input.toStdString()}, {"into", field}});
  } else if (textOf(control["kind"]) == "slider") {
    const bool rightward = std::uniform_int_distribution<int>(0, 1)(m_random) == 1;
    m_app.request({{"cmd", "drag"},
                   {"id", control["id"]},
                   {"from", {0.5, 0.5}},
                   {"to", {rightward ? 0.85 : 0.15, 0.5}}});
  } else {
    m_app.request({{"cmd", "click"}, {"id", control["id"]}});
  }
}

bool Crawler::leave(const Screen& screen) {
  // A layer closes with Escape; a page through its back button.
  if (!screen.page["layers"].empty()) {
    m_app.request({{"cmd", "key"}, {"key", "Escape"}});
    m_path << "Escape";
    if (const auto after = settle(); after && after->key() != screen.key()) return true;
  } else if (!screen.page["backs"].empty() && !kRootLocations.contains(screen.location)) {
    m_app.request({{"cmd", "click"}, {"id", screen.page["backs"][0]["id"]}});
    m_path << "back";
    if (const auto after = settle(); after && after->key() != screen.key()) return true;
  }
  // Else the next screen known to have something untried, by its route.
  for (auto it = m_order.begin(); it != m_order.end(); ++it) {
    const QString location = m_locationOf.value(it.key());
    if (it.key() == screen.key() || location.isEmpty() || it.key() != location) continue;
    const QSet<QString>& done = m_tried[it.key()];
    if (std::any_of(it.value().begin(), it.value().end(),
                    [&](const QString& a) { return !done.contains(a); }) &&
        m_repeats["go " + location]++ < 3) {
      go(location);
      return true;
    }
  }
  return false;
}

void Crawler::visitRoutes(const QStringList& locations) {
  for (const QString& location : locations) {
    if (m_stopped || m_options.deadline.hasExpired()) return;
    go(location);
    const std::optional<Screen> screen = settle();
    if (!checkAlive()) return;
    if (screen) judgeOnce(*screen);
    if (!checkAlive()) return;
  }
}

void Crawler::explore() {
  while (!m_stopped && !m_options.deadline.hasExpired()) {
    const std::optional<Screen> screen = settle();
    if (!checkAlive()) return;
    if (!screen) continue;
    if (m_path.isEmpty()) m_path << screen->location;
    judgeOnce(*screen);
    if (!checkAlive()) return;
    const std::optional<Screen> now = settle();
    if (!now) continue;
    const std::optional<Action> action = nextAction(*now);
    if (!action) {
      if (!leave(*now)) return;  // nothing left anywhere
      continue;
    }
    const QString key = now->key();
    const qsizetype outputBefore = m_app.errors().size();
    m_tried[key].insert(action->key);
    m_path << (action->input.isNull()
                   ? action->label
                   : QString("type \"%1\" into %2").arg(action->input.left(12), action->label));
    perform(*action);
    const std::optional<Screen> after = settle();
    if (!checkAlive()) return;
    if (!after) continue;
    m_leadsTo[key].insert(action->key, after->key());
    // A layer opened over a page: what ends the state inside it is found again through it.
    if (key == now->location && after->key() != after->location && after->location == now->location)
      m_openers.insert(after->key(), action->key);
    const bool logged = m_app.errors().size() > outputBefore;
    const QString kind = action->control.is_object() ? textOf(action->control["kind"]) : "";
    // Keys (Escape, Tab) have no control.
    const Json pressed =
        action->control.is_object() ? action->control.value("wrect", Json()) : Json();
    const auto unchanged = [&](const Screen& later) {
      return later.key() == key && later.still &&
             changedShare(now->shot, later.shot) < kStillShare &&
             !controlChanged(now->shot, later.shot, pressed);
    };
    // A slow build (the sanitizers) may still be handling the press when the screen first
    // holds still: it is looked at once more a while later before it counts as doing nothing.
    const auto stillUnchangedLater = [&] {
      QTest::qWait(kLateEffectMs * test::kTimeScale);
      const std::optional<Screen> later = settle();
      return later && unchanged(*later) && m_app.errors().size() == outputBefore;
    };
    if ((kind == "button" || kind == "tap") && !logged && now->still && unchanged(*after) &&
        stillUnchangedLater()) {
      report("leads-somewhere",
             QString("pressing %1 changed nothing: no visible effect, no route change, no log "
                     "line")
                 .arg(action->label),
             key);
    }
  }
}

QString Crawler::routeGraph() const {
  QString text;
  for (auto from = m_leadsTo.begin(); from != m_leadsTo.end(); ++from) {
    QSet<QString> targets;
    for (const QString& to : from.value()) targets.insert(to);
    targets.remove(from.key());
    if (targets.isEmpty()) continue;
    QStringList sorted(targets.begin(), targets.end());
    sorted.sort();
    text += QString("  %1 -> %2\n").arg(from.key(), sorted.join(", "));
  }
  return text;
}

}  // namespace meridale::e2e
