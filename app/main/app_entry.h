#pragma once

#include <functional>
#include <memory>

#include "app/main/app_startup.h"
#include "meridale_export.h"
#include "packages/channels/channel_registry.h"

namespace meridale {

/// The App library's one entry point, called by the host once its Qt application exists and
/// its plug-ins are registered on `channels`, which must outlive the application. Starts the
/// app and returns its start-up, which the host keeps alive until the event loop ends.
/// `windowCreated` gets the app's window before start-up first uses it; `options` are where
/// start-up keeps its files (the window channel is filled in here).
/// With the argument "--report-first-paint" the app prints one JSON line with its start-up
/// times when its first screen has painted, then quits. With MERIDALE_FRAME_STATS=1 it prints
/// the window's frame times every 10 s.
MERIDALE_EXPORT std::unique_ptr<AppStartup> runApp(
    ChannelRegistry& channels, const std::function<void(QWidget&)>& windowCreated = {},
    StartupOptions options = {});

}  // namespace meridale
