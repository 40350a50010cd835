#pragma once

#include <QWidget>
#include <memory>

#include "platform/channels/channel_registry.h"

namespace meridale {

/// The App library's one entry point, called by the host once its Qt application exists and
/// its plug-ins are registered on `channels`, which must outlive the application.
/// Opens the main window and returns it; the host keeps it alive until the event loop ends.
std::unique_ptr<QWidget> startApp(ChannelRegistry& channels);

}  // namespace meridale
