// A slider drag on the real program's home page with 100 cards (or MERIDALE_BENCH_ENTITIES)
// under Xvfb: the frame times the program's own frame timer (MERIDALE_FRAME_STATS=1) reports
// while the pointer, moved through the X server's test extension, drags the first card's
// slider. This is the figure a user feels: the whole window, its panels and the X server's
// copy of each frame are in it, which the offscreen drag bench leaves out.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "bench/bench_entities.h"
#include "bench/prepared_home.h"

namespace {

using namespace meridale::prepared_home;

// Long enough for the start-up work after the first paint (the cloud, the icons, the cards made
// while idle) to end; the frame timer reports every 10 s.
constexpr int kSettleReports = 2;
constexpr int kReportWaitMs = 15000;
// 3 px a move, out and back, a move each 8 ms (a 125 Hz mouse) for 6 s.
constexpr int kMoves = 750;
constexpr int kMoveMs = 8;
constexpr int kStep = 3;
constexpr int kLaunches = 3;
// Where the first card's slider lies in the window: the home page's layout at its default
// size puts the slider band of the first row there (below the search and the tag bar).
constexpr double kSliderYFraction = 0.235;

struct FrameReport {
  int frames = 0;
  double p50 = 0, p95 = 0, max = 0;
};

std::optional<FrameReport> parseReport(const QByteArray& line) {
  static const QRegularExpression pattern(
      R"(frames (\d+) p50 ([\d.]+) ms p95 ([\d.]+) ms max ([\d.]+) ms)");
  const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(line));
  if (!match.hasMatch()) return std::nullopt;
  return FrameReport{match.captured(1).toInt(), match.captured(2).toDouble(),
                     match.captured(3).toDouble(), match.captured(4).toDouble()};
}

// The program's standard error, line by line.
class StderrLines {
 public:
  explicit StderrLines(QProcess& process) : m_process(process) {}
  // The next frame report, or none within `waitMs`.
  std::optional<FrameReport> nextReport(int waitMs) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < waitMs) {
      while (m_buffer.contains('\n')) {
        const qsizetype end = m_buffer.indexOf('\n');
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (auto report = parseReport(line)) return report;
      }
      if (m_process.state() != QProcess::Running) return std::nullopt;
      m_process.waitForReadyRead(200);
      m_buffer += m_process.readAllStandardError();
    }
    return std::nullopt;
  }

 private:
  QProcess& m_process;
  QByteArray m_buffer;
};

// The pointer of a private X server, moved and pressed through the test extension as a real
// mouse would, and the largest window shown on it (the program's).
class FakePointer {
 public:
  explicit FakePointer(const QString& display) {
    m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(m_connection)) return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const auto* ext = xcb_get_extension_data(m_connection, &xcb_test_id);
    m_ok = ext && ext->present;
  }
  ~FakePointer() { xcb_disconnect(m_connection); }
  FakePointer(const FakePointer&) = delete;
  FakePointer& operator=(const FakePointer&) = delete;

  bool ok() const { return m_ok; }

  // The biggest viewable top-level window, in root coordinates.
  std::optional<QRect> mainWindow() {
    auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (!tree) return std::nullopt;
    std::optional<QRect> best;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      auto* attributes = xcb_get_window_attributes_reply(
          m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
      const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      free(attributes);
      if (!viewable) continue;
      auto* geometry = xcb_get_geometry_reply(m_connection,
                                              xcb_get_geometry(m_connection, children[i]), nullptr);
      if (!geometry) continue;
      const QRect rect(geometry->x, geometry->y, geometry->width, geometry->height);
      free(geometry);
      if (!best || rect.width() * rect.height() > best->width() * best->height()) best = rect;
    }
    free(tree);
    return best;
  }

  void move(QPoint at) { fake(XCB_MOTION_NOTIFY, 0, at); }
  void press() { fake(XCB_BUTTON_PRESS, 1, {}); }
  void release() { fake(XCB_BUTTON_RELEASE, 1, {}); }

 private:
  void fake(uint8_t type, uint8_t detail, QPoint at) {
    xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, m_root, int16_t(at.x()),
                        int16_t(at.y()), 0);
    xcb_flush(m_connection);
  }

  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_root = 0;
  bool m_ok = false;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_HomeDragUnderXvfb(benchmark::State& state) {
  const int cards = meridale::bench::entityCount(100);
  static PreparedHome home(cards, "home_drag_bench");
  if (!home.error.isEmpty()) return state.SkipWithError(home.error.toStdString().c_str());
  PrivateXvfb xvfb;
  if (xvfb.display.isEmpty()) return state.SkipWithError("Xvfb did not start");
  FakePointer pointer(xvfb.display);
  if (!pointer.ok()) return state.SkipWithError("no XTEST on the private X server");
  const PrivateSessionBus bus;
  QProcessEnvironment env = onDesktop(home.environment, xvfb, bus);
  env.insert("MERIDALE_FRAME_STATS", "1");

  std::vector<double> p50s, p95s, maxes;
  for (auto _ : state) {
    QProcess app;
    app.setProcessEnvironment(env);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(home.program);
    if (!app.waitForStarted(10000)) return state.SkipWithError("the program did not start");
    StderrLines lines(app);
    // The timer reports in 10 s periods from start-up: the drag fits between two reports.
    for (int i = 0; i < kSettleReports; ++i) lines.nextReport(kReportWaitMs);
    const std::optional<QRect> window = pointer.mainWindow();
    if (!window) {
      app.kill();
      app.waitForFinished();
      return state.SkipWithError("the program showed no window");
    }
    const QPoint start(window->left() + window->width() / 4,
                       window->top() + int(window->height() * kSliderYFraction));
    pointer.move(start);
    QThread::msleep(50);
    pointer.press();
    for (int move = 0; move < kMoves; ++move) {
      const int leg = move % 200;
      pointer.move(start + QPoint(kStep * (leg < 100 ? leg : 200 - leg), 0));
      QThread::msleep(kMoveMs);
    }
    pointer.release();
    const std::optional<FrameReport> report = lines.nextReport(kReportWaitMs);
    app.terminate();
    app.waitForFinished(10000);
    if (!report) return state.SkipWithError("the program printed no frame report");
    // A press that missed the slider repaints next to nothing.
    if (report->frames < kMoves / 10) {
      const std::string why = "only " + std::to_string(report->frames) +
                              " frames: the drag missed the slider (window " +
                              std::to_string(window->width()) + "x" +
                              std::to_string(window->height()) + ")";
      return state.SkipWithError(why.c_str());
    }
    std::printf("drag with %d cards: %d frames, p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", cards,
                report->frames, report->p50, report->p95, report->max);
    p50s.push_back(report->p50);
    p95s.push_back(report->p95);
    maxes.push_back(report->max);
  }
  state.counters["p50_ms"] = median(p50s);
  state.counters["p95_ms"] = median(p95s);
  state.counters["max_ms"] = median(maxes);
}
BENCHMARK(BM_HomeDragUnderXvfb)->Iterations(kLaunches)->Unit(benchmark::kSecond);

}  // namespace
