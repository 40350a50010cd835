#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <vector>

namespace meridale {

/// The opt-in frame timer of the main window (MERIDALE_FRAME_STATS=1). A frame runs from the
/// first input event after the previous frame to the end of the window's next paint pass, so
/// a drag move and the repaint it causes count as one frame; a paint with no recent input
/// (an animation's) counts from its own start. An input after which the event loop went to
/// sleep before any paint repainted nothing itself (a move within one step of a slider), and
/// a press starts a gesture of its own (a hover before it that painted nothing is no part of
/// it): the next input, or the press, starts the frame. Every `periodMs` it prints the count, p50,
/// p95 and max of the frames in that period to `out`, when there were any.
class FrameStats : public QObject {
 public:
  static constexpr int kPeriodMs = 10000;
  /// An input older than this when a paint starts repainted nothing itself.
  static constexpr double kInputWindowMs = 100;
  /// A wait of the event loop at least this long before its next event was a sleep: nothing
  /// was left to do.
  static constexpr double kSleepMs = 2;

  explicit FrameStats(std::FILE* out = stderr, int periodMs = kPeriodMs, QObject* parent = nullptr);

  /// Whether MERIDALE_FRAME_STATS asks for the timer.
  static bool requested();

  /// The window's paint pass starts and ends.
  void paintBegins();
  void paintEnds();

  struct Summary {
    int frames = 0;
    double p50Ms = 0, p95Ms = 0, maxMs = 0;
  };
  /// The frames of the running period.
  Summary summary() const;
  /// Prints the summary, if any frame was painted, and starts a new period.
  void report();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FILE* m_out;
  QTimer m_period;
  QElapsedTimer m_clock;
  std::optional<double> m_inputAtMs;
  // When the event loop last went to wait for events, until the next event comes.
  std::optional<double> m_waitingSinceMs;
  double m_frameStartMs = 0;
  std::vector<double> m_framesMs;
};

}  // namespace meridale
