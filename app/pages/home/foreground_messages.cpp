#include "app/pages/home/foreground_messages.h"

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

void printToConsole(const ForegroundMessage& message, const QString& handler) {
  nlohmann::ordered_json fields{{"handler", handler.toStdString()},
                                {"messageId", message.messageId.toStdString()}};
  if (message.title) fields["title"] = message.title->toStdString();
  if (message.body) fields["body"] = message.body->toStdString();
  fields["data"] = message.data;
  VellLogger::info<ForegroundMessages>("Push message received", {.data = fields});
}

}  // namespace meridale
