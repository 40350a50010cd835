#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "app/pages/settings/reminders/reminders_page_services.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace meridale {

class Box;
class ReminderCard;
class WidgetObserver;

/// The page of "/settings/reminders": the user's upcoming reminders, soonest first, one card
/// each, with Edit and Delete in each card's context menu; an empty state when there are none.
/// It redraws on every publish of the reminders and every change of the user's entities.
class RemindersSettingsPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCardGap = 12;
  static constexpr int kListInset = 16;
  static constexpr int kEmptyInset = 40;

  /// `settings` is the open "settings" box.
  RemindersSettingsPage(Box& settings, RemindersPageServices services, QWidget* parent = nullptr);
  ~RemindersSettingsPage() override;

  /// The cards shown, in their order.
  const std::vector<ReminderCard*>& cards() const { return m_order; }
  bool showsEmptyState() const;
  QScrollArea* list() const { return m_scroll; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  QWidget* buildEmptyState();
  void fillEntityMap();
  void redraw();
  std::int64_t now() const;
  void edit(const Reminder& reminder);
  QCoro::Task<> confirmCancel(Reminder reminder);

  Box& m_settings;
  RemindersPageServices m_services;
  std::map<std::string, Entity> m_entities;
  WidgetObserver* m_entitiesWatcher = nullptr;
  QMetaObject::Connection m_revision;
  QStackedWidget* m_body = nullptr;
  QWidget* m_empty = nullptr;
  QScrollArea* m_scroll = nullptr;
  QVBoxLayout* m_column = nullptr;
  std::map<std::string, ReminderCard*> m_cards;
  std::vector<ReminderCard*> m_order;
};

}  // namespace meridale
