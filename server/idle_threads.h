#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace meridale {

/// Threads that run only on CPU no other thread wants (SCHED_IDLE), for the work anyone may
/// ask for at will: password hashing. A caller hands its work over and waits for it. Only
/// such callers ever wait on these threads (the authentication workers, at normal priority),
/// so one held off its CPU while it holds a lock (this queue's, or Qt's event queue's were
/// it to post) delays no thread that serves the sockets.
class IdleThreads {
 public:
  /// Starts `count` threads, at least one.
  explicit IdleThreads(int count);
  /// Joins the threads; work still waiting fails its caller with `std::future_error`.
  ~IdleThreads();

  IdleThreads(const IdleThreads&) = delete;
  IdleThreads& operator=(const IdleThreads&) = delete;

  /// Runs `work` on one of the threads and returns once it is done; what it throws is thrown
  /// here.
  void run(const std::function<void()>& work);

 private:
  void serve();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::packaged_task<void()>> m_waiting;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace meridale
