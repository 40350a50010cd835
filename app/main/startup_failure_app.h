#pragma once

#include <QString>
#include <QWidget>

namespace meridale {

/// The screen shown when start-up failed: a near-black page with an error icon, a title, an
/// explanation and the error's text, scrollable when long. It uses no service, catalogue or
/// theme, since it shows when none of them could start.
class StartupFailureApp : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Meridale couldn't start";
  static constexpr const char* kExplanation =
      "Initialization failed before the app could load. The error is below and in the logs.";

  explicit StartupFailureApp(const QString& error, QWidget* parent = nullptr);
};

}  // namespace meridale
