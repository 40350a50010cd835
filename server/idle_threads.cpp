#include "server/idle_threads.h"

#include <sched.h>

#include <QtGlobal>
#include <algorithm>

namespace meridale {

IdleThreads::IdleThreads(int count) {
  for (int i = 0; i < std::max(1, count); ++i) m_threads.emplace_back([this] { serve(); });
}

IdleThreads::~IdleThreads() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_waiting.clear();
  }
  m_wake.notify_all();
  for (auto& thread : m_threads) thread.join();
}

void IdleThreads::run(const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  auto done = task.get_future();
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) throw std::future_error(std::future_errc::broken_promise);
    m_waiting.push_back(std::move(task));
  }
  m_wake.notify_one();
  done.get();
}

void IdleThreads::serve() {
  // Any other thread waking (the sockets', the database's, nginx's) takes the core from this
  // one at once, and a core running it alone counts as free for them.
  const sched_param none{};
  if (::sched_setscheduler(0, SCHED_IDLE, &none) != 0)
    qWarning("meridale-cloud: could not lower the hashing threads' priority");
  while (true) {
    std::packaged_task<void()> task;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
      if (m_stopping) return;
      task = std::move(m_waiting.front());
      m_waiting.pop_front();
    }
    task();
  }
}

}  // namespace meridale
