#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "packages/core/entity.h"
#include "packages/core/reminder.h"
#include "packages/zones/zone.h"

class QLabel;
class QMenu;

namespace meridale {

class Box;
class ClockWidget;
class Sky;

/// One upcoming reminder on the reminders page: the sky of its fire moment in the computer's
/// time behind who it is for, its target in its own zone, where it is delivered, the fire
/// time on a clock, and its title and message. A secondary click offers Edit and Delete while
/// the reminder is still upcoming. The card is a Tab stop named by who, when and what: Enter
/// edits, the menu key and Shift+F10 open the menu, Delete asks to delete.
class ReminderCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinHeight = 200;

  struct Params {
    Reminder reminder;
    /// None for the user's own reminder and for an entity the user no longer has.
    std::optional<Entity> entity;
    /// The signed-in user's own entity.
    Entity user;
    std::function<void()> onEdit;
    std::function<void()> onDelete;
    /// The computer's own zone.
    ZonePtr localZone;
    /// Ms since the epoch; the system clock when empty.
    std::function<std::int64_t()> nowMs;
  };

  /// `settings` is the open "settings" box.
  ReminderCard(Params params, Box& settings, QWidget* parent = nullptr);
  ~ReminderCard() override;

  /// The same reminder (by id) with new values: the sky stays and moves to the new moment.
  void setParams(Params params);
  const Reminder& reminder() const { return m_params->reminder; }

  /// "You", the entity's name by its name source, its location's title, or "Unknown".
  QString nameText() const;
  /// The target in the reminder's zone, with the lead time when there is one.
  QString targetText() const;
  Sky* sky() const { return m_sky; }
  ClockWidget* clock() const { return m_clock; }
  /// The entity's or the user's avatar, or the pin of an entity that is gone.
  QWidget* avatar() const { return m_avatar; }

  /// A new menu with Edit and Delete, owned by the card; null once the reminder is no longer
  /// upcoming.
  QMenu* buildContextMenu();
  /// Pops the menu up at `globalPos`; false once the reminder is no longer upcoming.
  bool popUpMenu(QPoint globalPos);
  /// Where the menu opens from the keyboard: at the card's leading edge.
  QPoint keyboardMenuPoint() const;
  bool isUpcoming() const;
  /// Edit, while the reminder is upcoming.
  void edit();

  /// The part of a zone name after its last "/", "_" as spaces; "UTC" for a zone the
  /// database lacks, whose moments are shown in UTC.
  static QString zoneLabel(const std::string& displayTimeZone);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildContent();
  QWidget* buildHeaderRow();
  QWidget* buildTextBlock();
  QWidget* buildAvatar() const;
  void rebuild();
  std::int64_t now() const;

  std::optional<Params> m_params;  // always set; entities do not assign
  Box& m_settings;
  Sky* m_sky = nullptr;
  QWidget* m_content = nullptr;
  QWidget* m_avatar = nullptr;
  ClockWidget* m_clock = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_target = nullptr;
};

}  // namespace meridale
