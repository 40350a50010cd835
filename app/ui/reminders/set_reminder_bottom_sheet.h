#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/ui/reminders/set_reminder_backend.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/core/entity.h"
#include "packages/core/reminder.h"
#include "packages/tamsel_ui/animated_value.h"

namespace meridale {

class Box;
class SetReminderConfirmation;
class SetReminderForm;
class WidgetObserver;

/// The modal sheet that sets a reminder at a moment of an entity's local time (or of the
/// user's own), or edits one. Two cards on a store of the sheet's own let the user slide the
/// moment while filling in the form; a successful save turns the sheet into a confirmation.
class SetReminderBottomSheet : public QWidget {
  Q_OBJECT
 public:
  /// Height changes between the form and the confirmation run this long, anchored at the
  /// bottom.
  static constexpr qint64 kResizeMs = 300;

  struct Services {
    /// Shared, so a save that outlives the sheet still reaches it.
    std::shared_ptr<SetReminderBackend> backend;
    /// The signed-in user's own entity, read as an observable so the sheet follows it; none
    /// when signed out.
    std::function<std::optional<Entity>()> user;
    /// The open "settings" box.
    Box* settings = nullptr;
    /// Ms since the epoch; the system clock when empty.
    std::function<std::int64_t()> nowMs;
    /// Opens the reminders page above `context`.
    std::function<void(QWidget* context)> openAllReminders;
  };

  /// Opens the sheet over `context` for `moment` (whose zone is the zone the reminder is shown
  /// in) and `entity`, or the user's own time when none. True after "Done" or "View All
  /// Reminders", false after "Cancel", none when closed or dismissed, and none without a
  /// signed-in user (the sheet then does not open).
  static QCoro::Task<std::optional<bool>> show(QWidget* context, ZonePtr userZone,
                                               std::optional<Entity> entity, ZonedMoment moment,
                                               std::optional<Reminder> existing, Services services);
  /// Opens the sheet for `reminder`: shown in the user zone for the user's own reminder, else
  /// in the entity's zone, else (the entity is gone) in the reminder's own zone.
  static QCoro::Task<std::optional<bool>> edit(QWidget* context, std::optional<Entity> entity,
                                               ZonePtr userZone, Reminder reminder,
                                               Services services);

  SetReminderBottomSheet(QWidget* context, ZonePtr userZone, std::optional<Entity> entity,
                         ZonedMoment moment, std::optional<Reminder> existing, Entity user,
                         Services services);
  ~SetReminderBottomSheet() override;

  // Derived from the pinned moment and the current instant, on every read.
  /// The zone the sheet was opened in; it never changes while the sheet is open.
  ZonePtr displayLocation() const { return m_moment.zone; }
  /// The pinned moment shown in `displayLocation`.
  ZonedMoment pickedTime() const;
  /// The picked moment, or the same wall time the next day when it is not in the future.
  ZonedMoment targetAt() const;
  /// The target less the lead time, in ms since the epoch.
  std::int64_t fireAtMs() const;
  bool rolledToTomorrow() const;
  /// Whether the notification would fire at or before now, which Save refuses.
  bool firesInThePast() const;

  /// "It's 9:30 AM for Ana", or "… there" without an entity name; remembered as the last
  /// default title.
  QString defaultTitle();

  // What the sheet holds, for the views and tests.
  TimeControlsStore& controls() { return *m_controls; }
  const std::optional<Entity>& entity() const { return m_entity; }
  const Entity& user() const { return *m_user; }
  const ZonePtr& userZone() const { return m_userZone; }
  bool isEditing() const { return m_existing.has_value(); }
  ReminderLeadTime leadTime() const { return m_leadTime; }
  bool sendToAllDevices() const { return m_sendToAllDevices; }
  bool isSaving() const { return m_saving; }
  bool isSaved() const { return m_saved; }
  bool sentToAll() const { return m_sentToAll; }
  bool scheduledHere() const { return m_scheduledHere; }
  std::int64_t now() const;
  Box& settings() const { return *m_services.settings; }
  SetReminderForm* form() const { return m_form; }
  SetReminderConfirmation* confirmation() const { return m_confirmation; }

  // The form's actions.
  void setLeadTime(ReminderLeadTime leadTime);
  void setSendToAllDevices(bool value);
  /// A card changed the store's moment: pins it, or puts the pinned one back when cleared.
  void onTimeChanged();
  /// Permission, then create or update, the statistic and the confirmation. Does nothing
  /// while a save runs; a refusal or no result leaves the form as it was.
  QCoro::Task<> save();
  /// "View All Reminders": closes with true, then opens the reminders page.
  void viewAll();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void followUser();
  void showConfirmation();
  void placeView();
  QWidget* currentView() const;
  int naturalHeight() const;
  void animateHeight();
  void redraw();

  ZonePtr m_userZone;
  std::optional<Entity> m_entity;
  ZonedMoment m_moment;
  std::optional<Reminder> m_existing;
  Services m_services;
  QPointer<QWidget> m_context;

  ZonedMoment m_pinnedTime;
  std::optional<Entity> m_pinnedEntity;  // always set; entities do not assign
  std::optional<Entity> m_user;          // always set
  std::unique_ptr<TimeControlsStore> m_controls;
  ReminderLeadTime m_leadTime = ReminderLeadTime::exact;
  bool m_sendToAllDevices = true;
  bool m_saving = false;
  std::optional<QString> m_lastDefaultTitle;
  bool m_saved = false;
  bool m_sentToAll = false;
  bool m_scheduledHere = false;

  SetReminderForm* m_form = nullptr;
  SetReminderConfirmation* m_confirmation = nullptr;
  WidgetObserver* m_userObserver = nullptr;
  std::unique_ptr<AnimatedValue<double>> m_height;
};

}  // namespace meridale
