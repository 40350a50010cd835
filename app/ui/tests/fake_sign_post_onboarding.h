#pragma once

#include <QSet>
#include <coroutine>
#include <vector>

#include "app/services/onboarding/sign_post_onboarding.h"

namespace meridale::test {

// The seen list, loaded when the test says so; a failed load answers false for every id.
class FakeSignPostOnboarding : public SignPostOnboarding {
 public:
  QCoro::Task<> initialized() override { co_await LoadAwaiter{this}; }
  bool shouldShowSign(const QString& id) const override {
    if (m_failed) return false;
    return !m_loaded || !seen.contains(id);
  }
  void markSignAsShown(const QString& id) override {
    if (!m_loaded || m_failed) return;
    seen.insert(id);
    ++saves;
  }
  // Ends the load and resumes every waiter at once.
  void finishLoad(bool ok = true) {
    m_loaded = true;
    m_failed = !ok;
    for (auto waiter : std::exchange(m_waiters, {})) waiter.resume();
  }

  QSet<QString> seen;
  int saves = 0;

 private:
  struct LoadAwaiter {
    FakeSignPostOnboarding* fake;
    bool await_ready() const { return fake->m_loaded; }
    void await_suspend(std::coroutine_handle<> waiter) { fake->m_waiters.push_back(waiter); }
    void await_resume() const {}
  };

  bool m_loaded = false;
  bool m_failed = false;
  std::vector<std::coroutine_handle<>> m_waiters;
};

}  // namespace meridale::test
