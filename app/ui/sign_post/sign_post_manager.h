#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/ui/sign_post/sign.h"

namespace meridale {

class SignPostOnboarding;

// The sign posts of one page: a queue of signs waiting to be shown in turn, a store of
// signs shown only on request, and the one sign on screen. Ids the user has seen are
// never queued or stored again. Everything runs on the user-interface thread.
class SignPostManager : public QObject {
  Q_OBJECT
 public:
  // The wait before a queued sign is shown.
  static constexpr qint64 kQueueDelayMs = 1000;

  // What the manager needs of the page around it; the overlay fills it, tests fake it.
  struct Environment {
    // Asked once, on first use.
    std::function<SignPostOnboarding*()> onboarding;
    // Runs the step after the next frame has been drawn.
    std::function<void(std::function<void()>)> afterNextFrame;
    // Runs the step after a delay in ms.
    std::function<void(qint64, std::function<void()>)> afterDelay;
    // Whether the page, and the overlay layer above it, are on screen.
    std::function<bool()> isOnScreen;
    // Puts the sign's entry on screen, or takes it away.
    std::function<void(const std::shared_ptr<Sign>&)> insertEntry;
    std::function<void(const std::shared_ptr<Sign>&)> removeEntry;
  };

  explicit SignPostManager(Environment environment, QObject* parent = nullptr);

  // Queues the sign and, a second after the next frame, shows the head of the queue if
  // no sign is current. Completes once the queue has been updated.
  QCoro::Task<> queueSign(std::shared_ptr<Sign> sign);
  // Keeps the sign for a later showSign. Completes once the store has been updated.
  QCoro::Task<> storeSign(std::shared_ptr<Sign> sign);
  // Queues the stored sign with this id without a delay; it stays stored.
  void showSign(const QString& id);
  // Closes the current sign as seen and shows the next queued one.
  void nextSign();
  // Closes the current sign and every queued one as seen.
  void dismissQueue();
  // Takes the current sign away without counting it as seen and shows the next queued one.
  void discontinueCurrentSign();

  // `action` guarded so that it runs only while `sign` is current: a close that arrives for
  // a sign already gone must not close, or mark, the one that followed it.
  std::function<void()> whileCurrent(const std::shared_ptr<Sign>& sign,
                                     std::function<void()> action);

  const std::shared_ptr<Sign>& currentSign() const { return m_current; }
  QStringList queuedIds() const;
  QStringList storedIds() const;

 private:
  // Waits for the seen list. True when the manager is still there and `id` was not seen;
  // a seen id is logged as skipped.
  QCoro::Task<bool> loadedAndUnseen(QString id);
  QCoro::Task<> enqueue(std::shared_ptr<Sign> sign, qint64 delayMs, bool insertImmediately);
  void showHeadOfQueue();
  void dismissCurrent();
  SignPostOnboarding& onboarding();

  Environment m_environment;
  SignPostOnboarding* m_onboarding = nullptr;
  QList<std::shared_ptr<Sign>> m_queue;
  QList<std::shared_ptr<Sign>> m_store;
  std::shared_ptr<Sign> m_current;
};

}  // namespace meridale
