#include "packages/tamsel/de_bouncer.h"

#include <utility>

namespace meridale {

DeBouncer::DeBouncer(std::chrono::milliseconds duration) : m_duration(duration) {
  m_timer.setSingleShot(true);
  QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fire(); });
}

DeBouncer::~DeBouncer() {
  // First: a caller released below may call run() again; that call must complete at once.
  m_closed = true;
  m_timer.stop();
  cancel();
}

QCoro::Task<bool> DeBouncer::waitForTurn() {
  Completer<bool> turn;
  if (m_closed) {
    turn.complete(false);
    return turn.future();
  }
  auto superseded = std::exchange(m_waiting, turn);
  m_timer.start(m_duration);
  // Released last: its caller may resume here and call run() again.
  if (superseded) superseded->complete(false);
  return turn.future();
}

void DeBouncer::fire() {
  if (auto due = std::exchange(m_waiting, std::nullopt)) due->complete(true);
}

void DeBouncer::cancel() {
  m_timer.stop();
  if (auto dropped = std::exchange(m_waiting, std::nullopt)) dropped->complete(false);
}

}  // namespace meridale
