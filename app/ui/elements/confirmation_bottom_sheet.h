#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

namespace meridale {

struct AppTheme;

// Asks the user to confirm one action before it runs: a title, a message, a confirm
// button and a cancel button in the shared modal bottom sheet.
class ConfirmationBottomSheet : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // All already localized by the caller.
    QString title;
    QString message;
    QString confirmLabel;
    /// The confirm button in the error colour; an offer that risks nothing takes the primary one.
    bool destructive = true;
    /// The second button's label when it is a choice of its own; empty means "Cancel".
    QString cancelLabel = {};
  };

  // Opens the sheet over `context`'s page. True only when the confirm button closed it;
  // false for cancel and for any dismissal (barrier tap, drag, Escape).
  static QCoro::Task<bool> show(QWidget* context, Options options);
  // The same for a choice of two: true for the confirm button, false for the second one, none
  // for a dismissal.
  static QCoro::Task<std::optional<bool>> ask(QWidget* context, Options options);

 private:
  ConfirmationBottomSheet(Options options, QWidget* context);
  void build(const AppTheme& theme, const QString& cancelLabel);

  Options m_options;
};

}  // namespace meridale
