// The crawl: the real program walked by a crawler that presses everything, from several
// states, every screen judged by the rules that hold for all screens. It runs when
// MERIDALE_CRAWL_SECONDS gives it time (scripts/crawl does); MERIDALE_CRAWL_SEED replays a run,
// MERIDALE_CRAWL_STATE crawls one state alone. The skies, and so what reads over them, follow the
// hour: MERIDALE_CRAWL_CLOCK_START (an ISO 8601 time with its offset) or
// MERIDALE_CRAWL_CLOCK_AHEAD_SECONDS runs every program at another clock, the real one by default.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

#include "tests/e2e/crawl_clock.h"
#include "tests/e2e/crawl_states.h"
#include "tests/e2e/crawler.h"

namespace meridale::e2e {
namespace {

// The end of a state's time kept for pressing what ends it: a page, a press, a confirmation.
constexpr qint64 kEndingReserveMs = 8000;

void writeFile(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
}

// Crawls every state in `locale` for the seconds the environment gives, and fails with the
// findings grouped by rule.
void crawl(const QString& locale, const QString& systemLanguage) {
  const int seconds = qEnvironmentVariableIntValue("MERIDALE_CRAWL_SECONDS");
  if (seconds <= 0) GTEST_SKIP() << "no time for a crawl: set MERIDALE_CRAWL_SECONDS";
  bool seeded = false;
  const std::uint64_t seed = qEnvironmentVariable("MERIDALE_CRAWL_SEED").toULongLong(&seeded);
  const std::uint64_t runSeed = seeded ? seed : 1;
  std::printf("crawl %s: seed %llu, %d s (replay: scripts/crawl --seed %llu)\n",
              locale.toLocal8Bit().constData(), static_cast<unsigned long long>(runSeed), seconds,
              static_cast<unsigned long long>(runSeed));
  const int places = qEnvironmentVariableIsSet("MERIDALE_CRAWL_PLACES")
                         ? qEnvironmentVariableIntValue("MERIDALE_CRAWL_PLACES")
                         : 10;
  // One offset for the whole crawl: the clock runs on from the start it was given.
  const QDateTime started = QDateTime::currentDateTimeUtc();
  const qint64 clockAhead =
      crawlClockAheadSeconds(qEnvironmentVariable("MERIDALE_CRAWL_CLOCK_START"),
                             qEnvironmentVariable("MERIDALE_CRAWL_CLOCK_AHEAD_SECONDS"), started);
  if (clockAhead != 0 && !canRunClockAhead())
    FAIL() << "the crawl's clock is shifted, but libfaketime is not installed";
  const QString clockLine = describeCrawlClock(clockAhead, started, AppProcess::Options{}.timeZone);
  std::printf("%s\n", clockLine.toLocal8Bit().constData());
  const Catalogue catalogue(locale);
  FindingLog findings;
  findings.loadKnown(QString(MERIDALE_E2E_SOURCE_DIR) + "/crawl_known_findings.txt");
  QString graph;
  QElapsedTimer clock;
  clock.start();
  // One state alone takes the whole time.
  const QString only = qEnvironmentVariable("MERIDALE_CRAWL_STATE");
  for (const CrawlState& state : crawlStates(locale, places)) {
    if (!only.isEmpty() && state.name != only) continue;
    const qint64 budget = qint64(seconds * 1000 * (only.isEmpty() ? state.share : 1.0));
    QDeadlineTimer deadline(budget);
    // The end of the budget presses what ends the state, one per start: the state is built
    // again for the next while the time lasts.
    const QDeadlineTimer exploreDeadline(budget - std::min(kEndingReserveMs, budget / 4));
    std::vector<Crawler::Ending> endings;
    std::size_t pressed = 0;
    qint64 reachMs = 0;
    for (int start = 0; start == 0 || (pressed < endings.size() &&
                                       deadline.remainingTime() > reachMs + kEndingReserveMs);
         ++start) {
      Device device;
      AppProcess::Options options;
      options.clockAheadSeconds = clockAhead;
      // Signed out there is no language setting yet: the system's language picks it.
      if (state.name == "signed-out" && locale != "en") options.language = systemLanguage;
      AppProcess app(device, options, state.name);
      QElapsedTimer reaching;
      reaching.start();
      if (!app.start()) break;
      if (!state.reach(app, QDeadlineTimer(budget / 2))) {
        ADD_FAILURE() << "could not reach the state " << state.name.toStdString() << "\n"
                      << app.describeScreen();
        app.quit();
        break;
      }
      reachMs = reaching.elapsed();
      Crawler crawler(
          app, catalogue, findings, runSeed,
          {.state = state.name, .rightToLeft = locale == "ar", .deadline = exploreDeadline});
      if (start == 0) {
        crawler.visitRoutes(state.routes);
        if (!crawler.stopped()) crawler.explore();
        endings = crawler.endings();
      }
      // One not found this time (a control that shows only after some presses) leaves the
      // state as it was: the next one is tried.
      while (!crawler.stopped() && pressed < endings.size() &&
             !crawler.pressEnding(endings[pressed++])) {
      }
      graph += QString("%1%2 (%3 presses):\n%4")
                   .arg(state.name, start == 0 ? QString() : QString(", built again"))
                   .arg(crawler.actions())
                   .arg(crawler.routeGraph());
      if (!crawler.stopped()) {
        app.quit();
        if (app.exitDescription() != "exit 0")
          findings.add({"process-alive", state.name + ": quit", "SIGTERM",
                        "the app ended with " + app.exitDescription() + ":\n" +
                            QString::fromLocal8Bit(app.errors().right(1500))});
      }
      if (crawler.stopped()) break;
    }
  }
  const QString summary = QString("crawl %1, seed %2, %3 s, %4\n\n%5\nroute graph:\n%6")
                              .arg(locale)
                              .arg(runSeed)
                              .arg(clock.elapsed() / 1000)
                              .arg(clockLine, findings.summary(), graph);
  const QString report = qEnvironmentVariable("MERIDALE_CRAWL_REPORT_DIR",
                                              QString(MERIDALE_E2E_OUTPUT_DIR) + "/../crawl");
  writeFile(report + "/findings-" + locale + ".txt", summary);
  std::printf("%s\n", summary.toLocal8Bit().constData());
  EXPECT_EQ(findings.unexpected(), 0) << findings.summary().toStdString();
}

TEST(Crawl, English) { crawl("en", "en_US"); }

TEST(Crawl, Arabic) { crawl("ar", "ar_EG"); }

}  // namespace
}  // namespace meridale::e2e
