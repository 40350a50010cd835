#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace meridale {

class AnimationClock;
class SpringMotion;

// Makes a widget pulse gently while enabled: it grows to 103.5 % and back on a
// spring, rests 700 ms, and starts again. Only the drawing is scaled.
class Nudge : public QObject {
  Q_OBJECT
 public:
  static constexpr double kScale = 1.035;
  static constexpr double kSettlingMs = 1000;
  static constexpr qint64 kPauseMs = 700;

  // Attaches to `target` and lives as long as it does; pulses at once when enabled.
  explicit Nudge(QWidget* target, bool enabled);
  ~Nudge() override;

  bool isEnabled() const { return m_enabled; }
  // Enabling starts a fresh cycle at once; disabling ends the cycle and springs back
  // to full size.
  void setEnabled(bool enabled);
  // The scale drawn now.
  double scale() const;
  // Whether the rest between two pulses is under way.
  bool isPausing() const { return m_pause != nullptr; }

 private:
  enum class Phase { idle, growing, shrinking };

  void start();
  void pulse(int generation);
  void onSettled();
  bool isCurrent(int generation) const { return m_enabled && generation == m_generation; }
  void cancelPause();

  QPointer<QWidget> m_target;
  QPointer<AnimationClock> m_clock;
  bool m_enabled;
  SpringMotion* m_motion;
  int m_generation = 0;
  int m_runGeneration = 0;
  Phase m_phase = Phase::idle;
  std::unique_ptr<QObject> m_pause;  // alive while the pause timer runs
};

}  // namespace meridale
