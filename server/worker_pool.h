#pragma once

#include <algorithm>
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
/// neither fills the queue nor delays another's task by more than one of its own. Once many
/// keys together fill the queue, a key holding fewer tasks still gets in: the newest task of
/// the key holding the most makes way for it. A key queued `later` takes its turns only while
/// no other key waits, and its tasks are the first to make way for a key that is not.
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
      m_laterTurns.clear();
      m_queued = 0;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) thread.join();
  }

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Queues `task` for the next free thread; false when the queue is full.
  bool tryPost(Task task) { return tryPost({}, std::move(task)); }

  /// Queues `task` under `key`; false when the key's share of the queue is full, or the
  /// queue is and no key holds more than this one would. A task that made way for another
  /// is dropped and its `dropped` runs, on this thread, before this returns. `later` counts
  /// when the key has no task waiting yet.
  bool tryPost(const std::string& key, Task task, std::function<void()> dropped = {},
               bool later = false) {
    std::function<void()> evicted;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) return false;
      auto found = m_queues.find(key);
      const size_t held = found == m_queues.end() ? 0 : found->second.entries.size();
      if (held >= m_maxQueuedPerKey) return false;
      const bool isLater = found == m_queues.end() ? later : found->second.later;
      if (m_queued >= m_maxQueued && !(!isLater && evictLater(&evicted)) &&
          !evictHeaviest(held + 1, &evicted))
        return false;
      if (found == m_queues.end()) {
        found = m_queues.emplace(key, Queue{.later = later}).first;
        (later ? m_laterTurns : m_turns).push_back(key);
      }
      found->second.entries.push_back({std::move(task), std::move(dropped)});
      ++m_queued;
    }
    m_wake.notify_one();
    if (evicted) evicted();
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
        std::deque<std::string>& turns = m_turns.empty() ? m_laterTurns : m_turns;
        const std::string key = std::move(turns.front());
        turns.pop_front();
        const auto found = m_queues.find(key);
        task = std::move(found->second.entries.front().task);
        found->second.entries.pop_front();
        --m_queued;
        if (found->second.entries.empty())
          m_queues.erase(found);
        else
          (found->second.later ? m_laterTurns : m_turns).push_back(key);
      }
      task(context);
    }
  }

  struct Entry {
    Task task;
    std::function<void()> dropped;
  };
  struct Queue {
    std::deque<Entry> entries;
    bool later = false;
  };

  // Drops the newest task of the key holding the most when that is more than `than`, and
  // gives its `dropped`. Called with the lock held on a full queue only.
  bool evictHeaviest(size_t than, std::function<void()>* dropped) {
    auto heaviest = m_queues.end();
    for (auto it = m_queues.begin(); it != m_queues.end(); ++it)
      if (heaviest == m_queues.end() || it->second.entries.size() > heaviest->second.entries.size())
        heaviest = it;
    if (heaviest == m_queues.end() || heaviest->second.entries.size() <= than) return false;
    dropNewest(heaviest, dropped);
    return true;
  }

  // As `evictHeaviest` among the keys queued `later`, however few tasks they hold.
  bool evictLater(std::function<void()>* dropped) {
    auto heaviest = m_queues.end();
    for (const std::string& key : m_laterTurns) {
      const auto it = m_queues.find(key);
      if (heaviest == m_queues.end() || it->second.entries.size() > heaviest->second.entries.size())
        heaviest = it;
    }
    if (heaviest == m_queues.end()) return false;
    dropNewest(heaviest, dropped);
    return true;
  }

  void dropNewest(typename std::map<std::string, Queue>::iterator queue,
                  std::function<void()>* dropped) {
    *dropped = std::move(queue->second.entries.back().dropped);
    queue->second.entries.pop_back();
    --m_queued;
    if (!queue->second.entries.empty()) return;
    // Its last task: the key leaves the turns too.
    std::deque<std::string>& turns = queue->second.later ? m_laterTurns : m_turns;
    turns.erase(std::find(turns.begin(), turns.end(), queue->first));
    m_queues.erase(queue);
  }

  const size_t m_maxQueued;
  const size_t m_maxQueuedPerKey;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  // Each key's tasks, and the keys with tasks in the order they take their turns.
  std::map<std::string, Queue> m_queues;
  std::deque<std::string> m_turns;
  std::deque<std::string> m_laterTurns;
  size_t m_queued = 0;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace meridale
