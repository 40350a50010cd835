#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

namespace meridale {

/// Asks whether the account and all of its data should go: "Yes, Delete my account" or Cancel.
class DeleteAccountConfirmationSheet : public QWidget {
  Q_OBJECT
 public:
  explicit DeleteAccountConfirmationSheet(QWidget* context);

  /// Opens the sheet over `context`'s page: true when confirmed, false when cancelled, none
  /// when dismissed by a tap outside or a drag.
  static QCoro::Task<std::optional<bool>> show(QWidget* context);
};

}  // namespace meridale
