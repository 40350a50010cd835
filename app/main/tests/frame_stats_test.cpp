#include "app/main/frame_stats.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>
#include <string>

namespace meridale {
namespace {

// A mouse move (no button) or a left press at (1, 1), sent to `target`.
void send(QObject& target, QEvent::Type type) {
  const bool press = type == QEvent::MouseButtonPress;
  QMouseEvent event(type, QPointF(1, 1), QPointF(1, 1), press ? Qt::LeftButton : Qt::NoButton,
                    press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &event);
}

// What `report` printed.
std::string reported(FrameStats& stats, std::FILE* out) {
  std::rewind(out);
  stats.report();
  std::fflush(out);
  const long end = std::ftell(out);
  std::rewind(out);
  std::string text(std::size_t(std::max(end, 0L)), '\0');
  text.resize(std::fread(text.data(), 1, text.size(), out));
  return text;
}

void busyFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
  }
}

TEST(FrameStatsTest, APeriodWithoutFramesPrintsNothing) {
  std::FILE* out = std::tmpfile();
  FrameStats stats(out);
  EXPECT_EQ(reported(stats, out), "");
  std::fclose(out);
}

TEST(FrameStatsTest, ReportsEachPeriodsFramesOnceAndStartsAgain) {
  std::FILE* out = std::tmpfile();
  FrameStats stats(out);
  for (int i = 0; i < 3; ++i) {
    stats.paintBegins();
    stats.paintEnds();
  }
  const FrameStats::Summary summary = stats.summary();
  EXPECT_EQ(summary.frames, 3);
  EXPECT_LE(summary.p50Ms, summary.p95Ms);
  EXPECT_LE(summary.p95Ms, summary.maxMs);
  EXPECT_EQ(reported(stats, out).rfind("frames 3 p50 ", 0), 0u);
  EXPECT_EQ(stats.summary().frames, 0);
  std::fclose(out);
}

TEST(FrameStatsTest, AFrameRunsFromTheInputThatCausedIt) {
  std::FILE* out = std::tmpfile();
  FrameStats stats(out);
  QObject target;
  send(target, QEvent::MouseMove);
  busyFor(20);
  stats.paintBegins();
  stats.paintEnds();
  EXPECT_GE(stats.summary().maxMs, 20);
  std::fclose(out);
}

TEST(FrameStatsTest, AnInputTheLoopSleptAfterStartsNoFrame) {
  // A hover, the event loop idle until a press 50 ms later, and the drag's first paint: the
  // frame is the press's, not the hover's.
  std::FILE* out = std::tmpfile();
  FrameStats stats(out);
  QObject target;
  send(target, QEvent::MouseMove);
  QEventLoop idle;
  QTimer::singleShot(50, &idle, &QEventLoop::quit);
  idle.exec();
  send(target, QEvent::MouseButtonPress);
  busyFor(5);
  stats.paintBegins();
  stats.paintEnds();
  EXPECT_GE(stats.summary().maxMs, 5);
  EXPECT_LT(stats.summary().maxMs, 40);
  std::fclose(out);
}

TEST(FrameStatsTest, APressStartsTheFrameOfItsGesture) {
  // A hover that painted nothing while the program was busy with other work, then a press: the
  // drag's first frame runs from the press.
  std::FILE* out = std::tmpfile();
  FrameStats stats(out);
  QObject target;
  send(target, QEvent::MouseMove);
  busyFor(40);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // Seen again by the widget under the first receiver.
  QCoreApplication::sendEvent(&target, &press);
  QCoreApplication::sendEvent(&target, &press);
  busyFor(5);
  stats.paintBegins();
  stats.paintEnds();
  EXPECT_GE(stats.summary().maxMs, 5);
  EXPECT_LT(stats.summary().maxMs, 30);
  std::fclose(out);
}

}  // namespace
}  // namespace meridale
