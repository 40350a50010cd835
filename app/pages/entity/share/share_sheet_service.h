#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "app/pages/entity/share/share_environment.h"
#include "platform/share/share_service.h"

class QWidget;

namespace meridale {

/// The share sheet of this desktop, which has none of its own: a sheet over the origin's window
/// that copies the text, copies the image or saves the image to a file the user picks.
class InAppShareService : public ShareService {
  Q_OBJECT
 public:
  /// Asks where to save `suggestedName`; none when the user cancels.
  using SavePathChooser =
      std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString suggestedName)>;

  /// Without a chooser the platform file dialog asks.
  explicit InAppShareService(SavePathChooser chooseSavePath = {}, QObject* parent = nullptr);

  QCoro::Task<> share(ShareRequest request, QObject* origin) override;

  /// Where the save dialog first points for `fileName`: in `picturesFolder` (the user's
  /// Pictures folder when empty, else home), with the moment of a card's name written for
  /// people ("…_20260115T184003.160000.png" becomes "…_2026-01-15_18-40-03.png").
  static QString suggestedSavePath(const QString& fileName, QString picturesFolder = {});

 private:
  SavePathChooser m_chooseSavePath;
};

/// Shares through the environment's service, else the one provided above `context`, else the
/// in-app sheet.
QCoro::Task<> shareThrough(const ShareEnvironment& environment, QWidget* context,
                           ShareRequest request);

}  // namespace meridale
