#pragma once

#include <iostream>
#include <string_view>

#include "platform/messaging/messaging_service.h"

namespace meridale {

/// Prints a received message to standard output (not the log) in a frame of eight lines: the
/// handler, then the notification's title, body and image ("null": this hub's messages carry
/// data only), then the data. The data line names only the payload's type, reminder id and
/// the keys, never titles, notes or tokens.
void printToConsole(const RemoteMessage& message, std::string_view handlerName = "foreground",
                    std::ostream& out = std::cout);

}  // namespace meridale
