#pragma once

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace meridale {

/// A push message that arrived while the app was in front.
struct ForegroundMessage {
  QString messageId;
  std::optional<QString> title;
  std::optional<QString> body;
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
};

/// The stream of push messages received while the app is in front. Nothing emits it until the
/// push hub exists; the home page listens to it.
class ForegroundMessages : public QObject {
  Q_OBJECT
 signals:
  void received(const ForegroundMessage& message);
};

/// Writes `message` to the log under `handler`.
void printToConsole(const ForegroundMessage& message,
                    const QString& handler = QStringLiteral("foreground"));

}  // namespace meridale
