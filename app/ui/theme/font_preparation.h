#pragma once

#include <future>

#include "meridale_export.h"

namespace meridale {

/// Readies the fonts on a worker thread while the start goes on: fontconfig reads its
/// configuration and the system's font list at once, while the application connects to the
/// display; Qt's font list and the icon font's file follow once the application exists. Each
/// would otherwise hold up the start on its own thread, the most of it at the first text.
class MERIDALE_EXPORT FontPreparation {
 public:
  /// Starts fontconfig's part; made before the Qt application.
  FontPreparation();
  /// Waits for the worker. Qt's part is skipped when the application was never made.
  ~FontPreparation();
  FontPreparation(const FontPreparation&) = delete;
  FontPreparation& operator=(const FontPreparation&) = delete;

  /// The Qt application exists: Qt's part may run.
  void applicationMade();
  /// Returns once the fonts are ready; the first text waits here, with the application made.
  /// Readies them on this thread when no worker could be started.
  void wait();

 private:
  std::promise<bool> m_application;
  bool m_applicationMade = false;
  std::future<void> m_done;
};

}  // namespace meridale
