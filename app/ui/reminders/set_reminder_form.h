#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "packages/core/entity.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace meridale {

class CustomDropdownButton;
class EntityCard;
class PrimaryButton;
class KitCheckBox;
class ReminderMessageEdit;
class SecondaryButton;
class SetReminderBottomSheet;

/// The form of the set-reminder sheet: the header, the cards, the rollover notice, the fields,
/// the lead time with its hint and the devices choice scrolling between the header and the
/// button row, which stay in place.
class SetReminderForm : public QWidget {
  Q_OBJECT
 public:
  SetReminderForm(SetReminderBottomSheet& sheet, const QString& title, const QString& note,
                  QWidget* lookup);

  /// Redraws what depends on the moment, the lead time, the saving flag and the clock.
  void refresh();
  /// Shows a changed user on the "You" card.
  void setUser(const Entity& user);
  /// The height that shows the whole form without scrolling at `width`.
  int naturalHeight(int width) const;

  QLineEdit* titleField() const { return m_title; }
  ReminderMessageEdit* messageField() const { return m_message; }
  CustomDropdownButton* leadTimeDropdown() const { return m_lead; }
  /// The text the closed drop-down shows.
  QString leadTimeText() const;
  KitCheckBox* sendToAllCheckBox() const { return m_sendToAll; }
  PrimaryButton* saveButton() const { return m_save; }
  SecondaryButton* cancelButton() const { return m_cancel; }
  SecondaryButton* closeButton() const { return m_close; }
  /// Null for the user's own reminder.
  EntityCard* entityCard() const { return m_entityCard; }
  EntityCard* youCard() const { return m_youCard; }
  QWidget* rolloverNotice() const { return m_rollover; }
  /// Hidden for an exact lead time.
  QLabel* fireTimeHint() const { return m_hint; }

 private:
  /// Where the theme and the catalogue are read: the calling view while it lives.
  const QWidget* lookup() const;
  QWidget* buildHeader(const QWidget* lookup);
  QWidget* buildFields(const QString& title, const QString& note, const QWidget* lookup);
  QWidget* buildButtons(const QWidget* lookup);
  void addCards(QVBoxLayout* column, const QWidget* lookup);
  QWidget* buildLeadTime(const QWidget* lookup);
  QWidget* buildSendToAll(const QWidget* lookup);
  EntityCard* makeCard(const Entity& entity, bool isYou, const QWidget* lookup);

  SetReminderBottomSheet& m_sheet;
  QPointer<QWidget> m_lookup;
  QLineEdit* m_title = nullptr;
  ReminderMessageEdit* m_message = nullptr;
  CustomDropdownButton* m_lead = nullptr;
  QLabel* m_leadText = nullptr;
  KitCheckBox* m_sendToAll = nullptr;
  PrimaryButton* m_save = nullptr;
  SecondaryButton* m_cancel = nullptr;
  SecondaryButton* m_close = nullptr;
  EntityCard* m_entityCard = nullptr;
  EntityCard* m_youCard = nullptr;
  QWidget* m_rollover = nullptr;
  QLabel* m_hint = nullptr;
  QWidget* m_header = nullptr;
  QWidget* m_fields = nullptr;
  QWidget* m_buttons = nullptr;
};

}  // namespace meridale
