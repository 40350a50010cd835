/*
 * Passes a messaging service's foreground messages on by connecting its signal directly to this
 * object's own.
 */
#include "app/pages/home/foreground_messages.h"

namespace meridale {

ForegroundMessages::ForegroundMessages(MessagingService& messaging) {
  connect(&messaging, &MessagingService::foregroundMessage, this, &ForegroundMessages::received);
}

}  // namespace meridale
