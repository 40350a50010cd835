#pragma once

#include <QDeadlineTimer>
#include <QMap>
#include <QSet>
#include <QString>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "tests/e2e/app_process.h"
#include "tests/e2e/crawl_findings.h"
#include "tests/e2e/crawl_rules.h"

namespace meridale::e2e {

/// Walks the running app as a person who presses everything would: on each screen it
/// reaches it uses every control once (each text field with several texts, each slider
/// dragged), opens what they open, goes back, and judges every new screen by the rules that
/// hold for all of them. The order comes from the seeded generator, so a seed replays a run.
class Crawler {
 public:
  struct Options {
    QString state;  // the name of the starting state, for the findings
    bool rightToLeft = false;
    QDeadlineTimer deadline;
  };

  Crawler(AppProcess& app, const Catalogue& catalogue, FindingLog& findings, std::uint64_t seed,
          Options options);

  /// Opens each route by its location (as a shortcut or a menu would) and judges the page,
  /// its way back among it.
  void visitRoutes(const QStringList& locations);
  /// Presses on until the deadline or until nothing is left to press. The controls that end
  /// the state (a reset, a sign-out, a deletion) are only noted, for `pressEnding`.
  void explore();

  /// A control that ends the state, as found: on the page at `location`, inside the layer
  /// that `opener` opens there when it is not empty. The keys stay the same from one start of
  /// the state to the next, so a rebuilt state finds it again.
  struct Ending {
    QString location;
    QString opener;
    QString action;
  };
  /// The ones seen so far, in the seed's order, a page's own before those inside layers.
  std::vector<Ending> endings();
  /// Presses one, then the confirmation it asks for, and judges what follows. Once per start
  /// of the state: after it the state is gone. False when it was not found this time.
  bool pressEnding(const Ending& ending);
  /// Whether the app died or a sanitizer spoke: the crawl of this state is over.
  bool stopped() const { return m_stopped; }
  /// The screens reached and the controls that lead from one to another.
  QString routeGraph() const;
  int actions() const { return m_actions; }

 private:
  struct Action {
    QString key;    // stable across visits: kind, class, name, text, input
    QString label;  // for the control path
    nlohmann::json control;
    QString input;        // the text typed, for a field
    bool last = false;    // after the rest of the screen (Escape)
    bool ending = false;  // destroys the state (reset, sign-out, deletion): for pressEnding
  };

  std::optional<Screen> settle(int timeoutMs = 6000);
  Screen capture(const QString& location, QImage shot);
  QImage grab();
  void judgeOnce(const Screen& screen);
  void checkWayBack(const Screen& screen);
  void checkFocus(const Screen& screen);
  void checkKeyboardReach(const Screen& screen);
  bool checkAlive();
  void report(const QString& rule, const QString& message, const QString& screenKey = {},
              const QString& control = {});
  std::vector<Action> actionsOf(const Screen& screen);
  std::optional<Action> nextAction(const Screen& screen);
  std::optional<Action> actionOn(const Screen& screen, const QString& key);
  void noteEndings(const Screen& screen);
  void perform(const Action& action);
  bool leave(const Screen& screen);
  void go(const QString& location);
  QString pathText() const;

  AppProcess& m_app;
  const Catalogue& m_catalogue;
  FindingLog& m_findings;
  std::mt19937_64 m_random;
  Options m_options;
  bool m_stopped = false;
  int m_actions = 0;
  int m_shots = 0;
  qsizetype m_outputSeen = 0;
  QStringList m_path;
  QSet<QString> m_judged;
  QMap<QString, QStringList> m_order;               // screen -> its actions in crawl order
  QMap<QString, QSet<QString>> m_tried;             // screen -> actions done
  QMap<QString, QMap<QString, QString>> m_leadsTo;  // screen -> action -> screen
  QMap<QString, int> m_repeats;                     // screen + action -> presses again
  QMap<QString, QString> m_locationOf;              // screen -> its route
  QMap<QString, QString> m_openers;                 // layer -> the action on its page that opens it
  std::vector<Ending> m_endings;
};

}  // namespace meridale::e2e
