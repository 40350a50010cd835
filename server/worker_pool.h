#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace meridale {

/// A few threads, each with a context of its own (a database connection and what works on
/// it), taking tasks from one queue of bounded length. A full queue refuses the task at
/// once, so a flood is answered instead of piling up behind the work already waiting.
///
/// Tasks may be queued under a key (their source): the threads take the keys in turn, one
/// task each, and one key holds at most its share of the queue, so a source with many tasks
/// neither fills the queue nor delays another's task by more than one of its own.
template <class Context>
class WorkerPool {
 public:
  using Task = std::function<void(Context&)>;

  /// Starts one thread per context; each context is used by its thread only from now on.
  WorkerPool(std::vector<std::unique_ptr<Context>> contexts, size_t maxQueued,
             size_t maxQueuedPerKey = std::numeric_limits<size_t>::max())
      : m_maxQueued(maxQueued), m_maxQueuedPerKey(maxQueuedPerKey) {
    for (auto& context : contexts)
      m_threads.emplace_back([this, owned = std::move(context)]() mutable { run(*owned); });
  }

  /// Lets the tasks that run finish, drops those waiting and joins the threads.
  ~WorkerPool() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      m_queues.clear();
      m_turns.clear();
      m_queued = 0;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) thread.join();
  }

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Queues `task` for the next free thread; false when the queue is full.
  bool tryPost(Task task) { return tryPost({}, std::move(task)); }

  /// Queues `task` under `key`; false when the queue, or the key's share of it, is full.
  bool tryPost(const std::string& key, Task task) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping || m_queued >= m_maxQueued) return false;
      auto found = m_queues.find(key);
      if (found != m_queues.end() && found->second.size() >= m_maxQueuedPerKey) return false;
      if (found == m_queues.end()) {
        found = m_queues.emplace(key, std::deque<Task>()).first;
        m_turns.push_back(key);
      }
      found->second.push_back(std::move(task));
      ++m_queued;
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
        m_wake.wait(lock, [this] { return m_stopping || m_queued > 0; });
        if (m_stopping) return;
        // The key whose turn it is gives one task, and waits for its next turn behind the rest.
        const std::string key = std::move(m_turns.front());
        m_turns.pop_front();
        const auto found = m_queues.find(key);
        task = std::move(found->second.front());
        found->second.pop_front();
        --m_queued;
        if (found->second.empty())
          m_queues.erase(found);
        else
          m_turns.push_back(key);
      }
      task(context);
    }
  }

  const size_t m_maxQueued;
  const size_t m_maxQueuedPerKey;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  // Each key's tasks, and the keys with tasks in the order they take their turns.
  std::map<std::string, std::deque<Task>> m_queues;
  std::deque<std::string> m_turns;
  size_t m_queued = 0;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace meridale
