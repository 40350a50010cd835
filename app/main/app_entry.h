#pragma once

#include <QWidget>
#include <memory>

namespace meridale {

/// The App library's one entry point, called by the host once its Qt application exists.
/// Opens the main window and returns it; the host keeps it alive until the event loop ends.
std::unique_ptr<QWidget> startApp();

}  // namespace meridale
