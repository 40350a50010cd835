#pragma once

#include <functional>

namespace meridale {

/// Owns one snapshot listener. `remove` (or destruction) ends it; after that no callback
/// of the listener runs. Safe to use after the store is gone.
class ListenerRegistration {
 public:
  ListenerRegistration() = default;
  explicit ListenerRegistration(std::function<void()> remover) : m_remover(std::move(remover)) {}
  ListenerRegistration(ListenerRegistration&& other) noexcept;
  ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
  ListenerRegistration(const ListenerRegistration&) = delete;
  ListenerRegistration& operator=(const ListenerRegistration&) = delete;
  ~ListenerRegistration();

  /// Ends the listener; later calls do nothing.
  void remove();

 private:
  std::function<void()> m_remover;
};

}  // namespace meridale
