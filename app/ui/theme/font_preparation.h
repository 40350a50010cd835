#pragma once

#include <future>

namespace meridale {

/// Readies the fonts on a worker thread while the start goes on: fontconfig reads its
/// configuration and the system's font list, Qt lists the families and the icon font's file is
/// chosen. The first text would otherwise do it all on the main thread. Made once the Qt
/// application exists.
class FontPreparation {
 public:
  FontPreparation();
  /// Waits for the worker: it reads Qt's font list, which ends with the application.
  ~FontPreparation();
  FontPreparation(const FontPreparation&) = delete;
  FontPreparation& operator=(const FontPreparation&) = delete;

  /// Returns once the fonts are ready; the first text waits here. Readies them on this thread
  /// when no worker could be started.
  void wait();

 private:
  std::future<void> m_done;
};

}  // namespace meridale
