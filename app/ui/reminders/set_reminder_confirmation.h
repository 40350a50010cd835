#pragma once

#include <QWidget>

class QLabel;

namespace meridale {

class LinkButton;
class PrimaryButton;
class SetReminderBottomSheet;

/// What the set-reminder sheet turns into after a save: a check mark, the title, when the
/// notification fires in the user's time (or that this device could not schedule it), the
/// notice for reminders sent to all devices, "Done" and, after creating, "View All Reminders".
class SetReminderConfirmation : public QWidget {
  Q_OBJECT
 public:
  SetReminderConfirmation(SetReminderBottomSheet& sheet, const QWidget* lookup);

  QLabel* title() const { return m_title; }
  QLabel* message() const { return m_message; }
  /// Null unless the reminder goes to all devices.
  QWidget* attentionNotice() const { return m_attention; }
  PrimaryButton* doneButton() const { return m_done; }
  /// Null when editing.
  LinkButton* viewAllButton() const { return m_viewAll; }

 private:
  QLabel* m_title = nullptr;
  QLabel* m_message = nullptr;
  QWidget* m_attention = nullptr;
  PrimaryButton* m_done = nullptr;
  LinkButton* m_viewAll = nullptr;
};

}  // namespace meridale
