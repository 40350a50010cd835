#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace meridale {

/// A few threads, each with a context of its own (a database connection and what works on
/// it), taking tasks from one queue of bounded length. A full queue refuses the task at
/// once, so a flood is answered instead of piling up behind the work already waiting.
template <class Context>
class WorkerPool {
 public:
  using Task = std::function<void(Context&)>;

  /// Starts one thread per context; each context is used by its thread only from now on.
  WorkerPool(std::vector<std::unique_ptr<Context>> contexts, size_t maxQueued)
      : m_maxQueued(maxQueued) {
    for (auto& context : contexts)
      m_threads.emplace_back([this, owned = std::move(context)]() mutable { run(*owned); });
  }

  /// Lets the tasks that run finish, drops those waiting and joins the threads.
  ~WorkerPool() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      m_queue.clear();
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) thread.join();
  }

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Queues `task` for the next free thread; false when the queue is full.
  bool tryPost(Task task) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping || m_queue.size() >= m_maxQueued) return false;
      m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
  }

 private:
  void run(Context& context) {
    while (true) {
      Task task;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) return;
        task = std::move(m_queue.front());
        m_queue.pop_front();
      }
      task(context);
    }
  }

  const size_t m_maxQueued;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Task> m_queue;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace meridale
