#pragma once

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QWidget>
#include <optional>

namespace meridale {

/// Explains why the app wants to notify before the caller asks the system.
class EnableNotificationsBottomSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPictureHeight = 280;
  static constexpr int kTileSize = 72;
  static constexpr int kTileOverhang = 20;
  static constexpr int kBellSize = 38;

  /// True after "Enable Notifications", false after "Not Now", none when dismissed.
  static QCoro::Task<std::optional<bool>> show(QWidget* context);

  /// `viewPadding`: the screen edges' insets read at opening.
  EnableNotificationsBottomSheet(QWidget* context, QMargins viewPadding);
};

}  // namespace meridale
