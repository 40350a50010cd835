#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace meridale {

/// The screen shown when start-up failed: a near-black page with an error icon, a title, an
/// explanation and the error's text, scrollable when long. It uses no service, catalogue or
/// theme, since it shows when none of them could start; only a recovery brings its own texts.
class StartupFailureApp : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Meridale couldn't start";
  static constexpr const char* kExplanation =
      "Initialization failed before the app could load. The error is below and in the logs.";

  /// A way out of the failure, offered under the error: what it does, and its button.
  struct Recovery {
    QString explanation;
    QString action;
    std::function<void()> run;
  };
  static constexpr const char* kRecoveryButtonName = "startupFailureRecovery";

  explicit StartupFailureApp(const QString& error, std::optional<Recovery> recovery = {},
                             QWidget* parent = nullptr);
};

}  // namespace meridale
