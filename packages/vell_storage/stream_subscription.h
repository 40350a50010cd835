#pragma once

#include <functional>
#include <utility>

namespace meridale {

/// A live subscription to a stream; cancelled by `cancel()` or when it is destroyed.
class StreamSubscription {
 public:
  StreamSubscription() = default;
  explicit StreamSubscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
  StreamSubscription(StreamSubscription&& other) noexcept : m_cancel(std::move(other.m_cancel)) {
    other.m_cancel = nullptr;
  }
  StreamSubscription& operator=(StreamSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      m_cancel = std::move(other.m_cancel);
      other.m_cancel = nullptr;
    }
    return *this;
  }
  StreamSubscription(const StreamSubscription&) = delete;
  StreamSubscription& operator=(const StreamSubscription&) = delete;
  ~StreamSubscription() { cancel(); }

  /// Stops delivery; later calls do nothing.
  void cancel() {
    if (auto cancel = std::exchange(m_cancel, nullptr)) cancel();
  }

  bool isActive() const { return static_cast<bool>(m_cancel); }

 private:
  std::function<void()> m_cancel;
};

}  // namespace meridale
