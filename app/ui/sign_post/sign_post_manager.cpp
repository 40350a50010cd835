/*
 * Decides which sign is on screen: at most one is current, others wait in a queue ordered by
 * priority, and stored ones wait until showSign asks for them. Queued and requested signs both
 * pass through enqueue, which drops those already recorded as shown and, after a frame and a
 * delay, calls nextSign if nothing is current. Dismissing marks a sign as shown, discontinuing
 * does not. Frames, delays and the entries themselves come from the environment's callbacks.
 */
#include "app/ui/sign_post/sign_post_manager.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>

#include "app/services/onboarding/sign_post_onboarding.h"

namespace meridale {

namespace {

Q_LOGGING_CATEGORY(lcSignPost, "signpost")

constexpr const char* kQueueing = "Queueing sign %1.";
constexpr const char* kAlreadyShown = "Sign %1 has already been shown before. Skipping.";
constexpr const char* kQueued = "Sign %1 queued.";
constexpr const char* kShownImmediately = "Sign %1 is being shown immediately.";
constexpr const char* kStored = "Sign %1 stored.";
constexpr const char* kNotFound = "Sign %1 not found in store. Skipping.";
constexpr const char* kFound = "Sign %1 found in store. Showing.";
constexpr const char* kDiscontinued =
    "Sign %1 got discontinued before being shown. Not marking as shown.";

// Developer diagnostics only: the user never sees these.
void log(const char* line, const QString& id) {
  qCDebug(lcSignPost).noquote() << QString::fromLatin1(line).arg(id);
}

void removeWithId(QList<std::shared_ptr<Sign>>& signs, const QString& id) {
  // Called before an insert, so registering an id again replaces the earlier sign and ids stay
  // unique within a list.
  signs.removeIf([&id](const std::shared_ptr<Sign>& s) { return s->id == id; });
}

}  // namespace

SignPostManager::SignPostManager(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {}

SignPostOnboarding& SignPostManager::onboarding() {
  // Fetched on first use and kept for later calls.
  if (!m_onboarding) m_onboarding = m_environment.onboarding();
  return *m_onboarding;
}

// The id is taken by value because the caller's string might not outlive the suspension.
QCoro::Task<bool> SignPostManager::loadedAndUnseen(QString id) {
  QPointer<SignPostManager> self(this);
  SignPostOnboarding& record = onboarding();
  co_await record.initialized();
  // The manager can be destroyed during the wait, so this check precedes further use of the
  // record.
  if (!self) co_return false;
  if (!record.shouldShowSign(id)) {
    log(kAlreadyShown, id);
    co_return false;
  }
  co_return true;
}

QCoro::Task<> SignPostManager::queueSign(std::shared_ptr<Sign> sign) {
  return enqueue(std::move(sign), kQueueDelayMs, true);
}

QCoro::Task<> SignPostManager::enqueue(std::shared_ptr<Sign> sign, qint64 delayMs,
                                       bool insertImmediately) {
  log(kQueueing, sign->id);
  // Awaited into a local: g++ 12 breaks a co_await inside an if condition.
  const bool unseen = co_await loadedAndUnseen(sign->id);
  // False also stands for a manager destroyed during the wait, so this returns before m_queue is
  // touched.
  if (!unseen) co_return;
  QPointer<SignPostManager> self(this);
  removeWithId(m_queue, sign->id);
  // Higher priorities go first, equal ones in arrival order.
  const auto behind = std::find_if(m_queue.begin(), m_queue.end(), [&](const auto& queued) {
    // With 5, 3, 3, 1 queued, a new 3 goes in front of the 1.
    return queued->priority < sign->priority;
  });
  m_queue.insert(behind, sign);
  log(kQueued, sign->id);

  const QString id = sign->id;
  m_environment.afterNextFrame([self, id, delayMs, insertImmediately] {
    if (!self) return;
    self->m_environment.afterDelay(delayMs, [self, id, insertImmediately] {
      if (!self || !self->m_environment.isOnScreen()) return;
      // While another sign is current the new one stays queued, and a later nextSign, or a
      // discontinued current sign, brings it up.
      if (self->m_current || !insertImmediately) return;
      log(kShownImmediately, id);
      // The head of the queue, which need not be the sign that started this wait.
      self->nextSign();
    });
  });
}

QCoro::Task<> SignPostManager::storeSign(std::shared_ptr<Sign> sign) {
  // Awaited into a local: g++ 12 breaks a co_await inside an if condition.
  const bool unseen = co_await loadedAndUnseen(sign->id);
  if (!unseen) co_return;
  removeWithId(m_store, sign->id);
  m_store.append(sign);
  log(kStored, sign->id);
}

void SignPostManager::showSign(const QString& id) {
  // The stored sign stays in m_store after being shown; a later request is turned away by the
  // shown check in enqueue once the sign has been marked.
  if (m_current && m_current->id == id) return;
  const auto stored =
      std::find_if(m_store.begin(), m_store.end(), [&id](const auto& s) { return s->id == id; });
  if (stored == m_store.end()) {
    log(kNotFound, id);
    return;
  }
  log(kFound, id);
  // Nobody waits for it: the sign is on screen, queued or skipped when it ends.
  enqueue(*stored, 0, true);
}

void SignPostManager::nextSign() {
  // Must come first: showHeadOfQueue resets m_current without marking it or removing its entry.
  dismissCurrent();
  showHeadOfQueue();
}

void SignPostManager::showHeadOfQueue() {
  m_current.reset();
  if (m_queue.isEmpty()) return;
  // Current before its entry is inserted, so actions wrapped by whileCurrent already work when the
  // entry appears.
  m_current = m_queue.takeFirst();
  if (m_environment.isOnScreen()) m_environment.insertEntry(m_current);
}

void SignPostManager::dismissCurrent() {
  if (!m_current) return;
  // Cleared before the entry is removed, so an action triggered by the removal finds its sign no
  // longer current and does nothing. The local pointer keeps the sign alive until the end.
  const std::shared_ptr<Sign> sign = std::exchange(m_current, nullptr);
  onboarding().markSignAsShown(sign->id);
  m_environment.removeEntry(sign);
}

// Waiting signs are marked as shown too, so the check in loadedAndUnseen turns them away when they
// are registered again. The loop walks the old list, with m_queue already emptied.
void SignPostManager::dismissQueue() {
  dismissCurrent();
  // Queued signs were never on screen: there is nothing to take away for them.
  for (const auto& sign : std::exchange(m_queue, {})) onboarding().markSignAsShown(sign->id);
}

// The sign is left unmarked and can be queued again later; the next one in the queue takes its
// place at once.
void SignPostManager::discontinueCurrentSign() {
  if (m_current) {
    const std::shared_ptr<Sign> sign = std::exchange(m_current, nullptr);
    log(kDiscontinued, sign->id);
    m_environment.removeEntry(sign);
  }
  showHeadOfQueue();
}

std::function<void()> SignPostManager::whileCurrent(const std::shared_ptr<Sign>& sign,
                                                    std::function<void()> action) {
  // The weak pointer keeps a stored action from holding its sign alive. If onNext is triggered
  // twice, the first call replaces m_current and the second does nothing.
  return [self = QPointer<SignPostManager>(this), weak = std::weak_ptr<Sign>(sign),
          action = std::move(action)] {
    const std::shared_ptr<Sign> sign = weak.lock();
    if (!self || !sign || self->m_current != sign || !action) return;
    action();
  };
}

// Listed in the order they will be shown, without the current sign, which showHeadOfQueue has
// taken out.
QStringList SignPostManager::queuedIds() const {
  QStringList ids;
  for (const auto& sign : m_queue) ids.append(sign->id);
  return ids;
}

QStringList SignPostManager::storedIds() const {
  QStringList ids;
  for (const auto& sign : m_store) ids.append(sign->id);
  return ids;
}

}  // namespace meridale
