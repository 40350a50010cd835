/*
 * Holds the state of the set-reminder sheet, both for a new reminder and for an existing one. The
 * picked instant, the entity, the lead time and the delivery choice live in the sheet; target and
 * fire times are computed from them and the current time on each call. Changes end in a redraw,
 * which refreshes the form and animates the height. Saving checks the fire time, obtains
 * permission, writes through the backend and, on success, replaces the form with a confirmation.
 * The sheet may be destroyed during any of those waits, so each is followed by a check.
 */
#include "app/ui/reminders/set_reminder_bottom_sheet.h"

#include <QApplication>
#include <QDateTime>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/services/stats/stat_service.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/reminders/set_reminder_confirmation.h"
#include "app/ui/reminders/set_reminder_form.h"
#include "app/ui/reminders/set_reminder_parts.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

constexpr std::int64_t kSheetMsPerMinute = 60'000;

// Plain linear blend: from 400 to 300, t = 0.5 gives 350.
double lerpSheetHeight(const double& a, const double& b, double t) { return a + (b - a) * t; }

}  // namespace

// Gives none when there is no user or when the sheet closes without a value, else the boolean it
// was closed with. The user is read before the services are moved into the sheet.
QCoro::Task<std::optional<bool>> SetReminderBottomSheet::show(QWidget* context, ZonePtr userZone,
                                                              std::optional<Entity> entity,
                                                              ZonedMoment moment,
                                                              std::optional<Reminder> existing,
                                                              Services services) {
  std::optional<Entity> user = services.user ? services.user() : std::nullopt;
  if (!user) {
    VellLogger::warning<SetReminderBottomSheet>(
        "Set-reminder sheet needs a signed-in user; not opened.");
    co_return std::nullopt;
  }
  auto* sheet =
      new SetReminderBottomSheet(context, std::move(userZone), std::move(entity), std::move(moment),
                                 std::move(existing), std::move(*user), std::move(services));
  StupidSheetOptions options;
  options.originateAboveBottomViewInset = true;
  std::function<QWidget*()> build = [sheet] { return sheet; };
  QCoro::Task<QVariant> shown = showStupidBottomSheet(std::move(build), context, options);
  const QVariant result = co_await std::move(shown);
  if (!result.isValid()) co_return std::nullopt;
  co_return result.toBool();
}

// Opens the sheet on the reminder's stored instant; only the zone it is shown in is chosen here.
// Without an entity id that is the user's zone, with an entity that knows its zone the entity's,
// and otherwise the zone saved with the reminder. A null result falls back to UTC.
QCoro::Task<std::optional<bool>> SetReminderBottomSheet::edit(QWidget* context,
                                                              std::optional<Entity> entity,
                                                              ZonePtr userZone, Reminder reminder,
                                                              Services services) {
  ZonePtr zone;
  if (!reminder.entityId) {
    zone = userZone;
  } else if (entity && entity->knowsZone()) {
    zone = entity->location();
  } else {
    zone = reminder.displayLocation();
  }
  if (!zone) zone = ZoneDatabase::utc();
  // Built before the call below, which moves the reminder away.
  const ZonedMoment moment{reminder.targetAtMs, zone};
  QCoro::Task<std::optional<bool>> shown = show(context, std::move(userZone), std::move(entity),
                                                moment, std::move(reminder), std::move(services));
  const std::optional<bool> result = co_await std::move(shown);
  co_return result;
}

SetReminderBottomSheet::SetReminderBottomSheet(QWidget* context, ZonePtr userZone,
                                               std::optional<Entity> entity, ZonedMoment moment,
                                               std::optional<Reminder> existing, Entity user,
                                               Services services)
    : m_userZone(userZone ? std::move(userZone) : ZoneDatabase::utc()),
      m_entity(std::move(entity)),
      m_moment(std::move(moment)),
      m_existing(std::move(existing)),
      m_services(std::move(services)),
      m_context(context),
      m_pinnedTime(m_moment) {
  setObjectName("SetReminderBottomSheet");
  if (!m_moment.zone) m_moment.zone = ZoneDatabase::utc();
  // The pinned time was copied while the zone could still be null, so it takes the corrected zone
  // here.
  m_pinnedTime.zone = m_moment.zone;
  m_user.emplace(std::move(user));
  // Without an entity the user stands in as the focal one, so the controls start with an entity in
  // either case.
  m_pinnedEntity.emplace(m_entity ? *m_entity : *m_user);
  m_controls = std::make_unique<TimeControlsStore>(TimeControlsInitialState{
      .myLocation = m_userZone, .customDateTime = m_pinnedTime, .focalEntity = *m_pinnedEntity});
  // A card that clears the moment gets the pinned one back, whoever cleared it.
  connect(m_controls.get(), &TimeControls::customDateTimeChanged, this, [this] {
    // Acts only on a cleared moment. Once the pinned one is back this test fails, so restoring it
    // does not call itself again.
    if (!m_controls->customDateTime()) onTimeChanged();
  });

  m_leadTime = m_existing ? m_existing->leadTime() : ReminderLeadTime::exact;
  m_sendToAllDevices =
      m_existing ? m_existing->cloudEnabled : m_services.backend->cloudNotificationsEnabled();
  // Computed when editing too, because the call also records the proposal. A saved title that
  // still equals it keeps following the picked time.
  const QString proposed = defaultTitle();
  const QString title = m_existing ? QString::fromStdString(m_existing->title) : proposed;
  const QString note =
      m_existing && m_existing->note ? QString::fromStdString(*m_existing->note) : QString();
  m_form = new SetReminderForm(*this, title, note, context);
  m_form->setParent(this);
  m_height = std::make_unique<AnimatedValue<double>>(
      AnimationClock::of(context), 0.0, lerpSheetHeight, kResizeMs, Curves::easeOutQuart());
  // Jumps to the measured height so the sheet does not grow from 0 on opening. The listener is
  // added afterwards and makes the parent layout ask sizeHint() again for each new value.
  m_height->jumpTo(naturalHeight());
  m_height->onChanged([this](const double&) { updateGeometry(); });
  followUser();
}

SetReminderBottomSheet::~SetReminderBottomSheet() = default;

std::int64_t SetReminderBottomSheet::now() const {
  return m_services.nowMs ? m_services.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

// Pairs the pinned instant with the display zone, whatever zone the time controls delivered it in.
ZonedMoment SetReminderBottomSheet::pickedTime() const {
  return {m_pinnedTime.instantMs, displayLocation()};
}

// Depends on the current time, so two calls can differ: once the picked moment has passed, the
// backend answers with the next day's.
ZonedMoment SetReminderBottomSheet::targetAt() const {
  return m_services.backend->nextOccurrence(pickedTime(), now());
}

// With a target at 10:00 and a lead of 5 minutes this is 300,000 ms earlier, 9:55. A lead time
// without minutes counts as 0.
std::int64_t SetReminderBottomSheet::fireAtMs() const {
  return targetAt().instantMs - minutes(m_leadTime).value_or(0) * kSheetMsPerMinute;
}

bool SetReminderBottomSheet::rolledToTomorrow() const {
  return targetAt().instantMs != pickedTime().instantMs;
}

// A future target is not enough: 30 minutes ahead with a lead of 60 would have fired half an hour
// ago. A fire time equal to now counts as past.
bool SetReminderBottomSheet::firesInThePast() const { return fireAtMs() <= now(); }

// Proposes a title from the picked time and the entity's name, and remembers it so that
// onTimeChanged() can tell a proposal from typed text. A name made only of spaces counts as
// missing.
QString SetReminderBottomSheet::defaultTitle() {
  const QWidget* scope = m_context ? m_context.data() : this;
  const QString time = AppDateFormat::of(scope, SettingsBox(settings()))
                           .time(displayLocation()->at(pickedTime().instantMs));
  const AppLocalizations& texts = AppLocalizations::of(scope);
  // The entity's own name field, not the one its name source picks.
  const std::optional<std::string>& name = m_entity ? m_entity->name() : std::nullopt;
  const QString title =
      name && !QString::fromStdString(*name).trimmed().isEmpty()
          ? texts.remindersDefaultTitleForEntity(QString::fromStdString(*name), time)
          : texts.remindersDefaultTitleThere(time);
  m_lastDefaultTitle = title;
  return title;
}

// An empty moment is answered by writing the pinned one back, and nothing else changes. Otherwise
// the new time is stored first, because defaultTitle() reads it. The title is replaced only while
// it still equals the last proposal, so typed text stays.
void SetReminderBottomSheet::onTimeChanged() {
  const std::optional<ZonedMoment> picked = m_controls->customDateTime();
  if (!picked) {
    m_controls->setCustomDateTime(m_pinnedTime, *m_pinnedEntity);
    return;
  }
  m_pinnedTime = *picked;
  if (std::optional<Entity> focal = m_controls->focalEntity()) m_pinnedEntity.emplace(*focal);
  QLineEdit* title = m_form ? m_form->titleField() : nullptr;
  if (title && m_lastDefaultTitle && title->text() == *m_lastDefaultTitle)
    title->setText(defaultTitle());
  redraw();
}

void SetReminderBottomSheet::setLeadTime(ReminderLeadTime leadTime) {
  m_leadTime = leadTime;
  redraw();
}

// Needs no redraw for the times, since delivery does not enter into the target or the fire moment.
void SetReminderBottomSheet::setSendToAllDevices(bool value) { m_sendToAllDevices = value; }

QCoro::Task<> SetReminderBottomSheet::save() {
  // A second press while a save is running, or after one has succeeded, must not create another
  // reminder.
  if (m_saving || m_saved) co_return;
  // The clock may have passed the fire moment since the form was drawn.
  if (firesInThePast()) {
    redraw();
    co_return;
  }
  m_saving = true;
  redraw();
  // Becomes null if the sheet is destroyed during a wait. No member may be touched after a
  // co_await until this has been checked.
  QPointer<SetReminderBottomSheet> self(this);
  // The local copy keeps the backend alive for the calls below even if the sheet and its services
  // are gone.
  const std::shared_ptr<SetReminderBackend> backend = m_services.backend;
  const bool allowed = co_await backend->hasPermission();
  if (!self) co_return;
  if (!allowed) {
    const bool granted = co_await backend->ensurePermission(this);
    if (!self) co_return;
    if (!granted) {
      // Clears the flag so the user can try again after a refusal.
      m_saving = false;
      redraw();
      co_return;
    }
  }

  // Fields, zone and target are read only now, after the permission questions, and so are saved as
  // they stand at this point.
  const QString typed = m_form->titleField()->text().trimmed();
  ReminderRequest request;
  request.cloudEnabled = m_sendToAllDevices;
  request.displayTimeZone = displayLocation()->name();
  request.leadTime = m_leadTime;
  request.note = m_form->messageField()->toPlainText().trimmed().toStdString();
  request.target = targetAt();
  request.title = (typed.isEmpty() ? defaultTitle() : typed).toStdString();
  // This and the lead name are kept as locals because the statistics below are logged before the
  // check that the sheet still exists.
  const bool creating = !m_existing;
  const std::string leadName = toName(m_leadTime);
  std::optional<SavedReminder> saved;
  if (creating) {
    std::optional<std::string> entityId =
        m_entity ? std::optional<std::string>(m_entity->id()) : std::nullopt;
    QCoro::Task<std::optional<SavedReminder>> creation =
        backend->createReminder(std::move(request), std::move(entityId));
    saved = co_await std::move(creation);
  } else {
    QCoro::Task<std::optional<SavedReminder>> update =
        backend->updateReminder(*m_existing, std::move(request));
    saved = co_await std::move(update);
  }
  // Recorded also when the sheet closed meanwhile.
  if (saved) {
    // Taken from the saved reminder, not from the sheet's members, which may no longer exist here.
    const bool fanOut = saved->reminder.cloudEnabled;
    const bool forEntity = saved->reminder.entityId.has_value();
    startDetached(creating ? StatService::logReminderSet(fanOut, forEntity, leadName)
                           : StatService::logReminderUpdated(fanOut, forEntity, leadName));
  }
  if (!self) co_return;
  m_saving = false;
  // When the backend returns none, the form stays open with its contents and saving is possible
  // again.
  m_saved = saved.has_value();
  m_sentToAll = saved && saved->reminder.cloudEnabled;
  m_scheduledHere = saved && saved->scheduledHere;
  if (m_saved) {
    showConfirmation();
  } else {
    redraw();
  }
}

// Copies the context and the callback first, since closing may destroy the sheet that holds them.
// The sheet closes with true, and the list opens only if the context still exists.
void SetReminderBottomSheet::viewAll() {
  const QPointer<QWidget> context = m_context;
  const std::function<void(QWidget*)> open = m_services.openAllReminders;
  ModalEntry::closeFrom(this, true);
  if (context && open) open(context);
}

// Reacts to changes of the signed-in user while the sheet is open. A missing user closes it with
// an empty result, which show() reports as none; an equal user is ignored, and a changed one is
// stored and passed to the form.
void SetReminderBottomSheet::followUser() {
  if (!m_services.user) return;
  m_userObserver = new WidgetObserver(
      this, [this] { (void)m_services.user(); },
      [this] {
        std::optional<Entity> user = m_services.user();
        if (!user) {
          VellLogger::info<SetReminderBottomSheet>(
              "The signed-in user is gone; closing the set-reminder sheet.");
          ModalEntry::closeFrom(this, {});
          return;
        }
        if (*user == *m_user) return;
        m_user.emplace(std::move(*user));
        if (m_form) m_form->setUser(*m_user);
      });
}

void SetReminderBottomSheet::showConfirmation() {
  const QWidget* scope = m_context ? m_context.data() : this;
  m_confirmation = new SetReminderConfirmation(*this, scope);
  m_confirmation->setParent(this);
  // The form goes; its fields are released with it.
  m_form->hide();
  // Deletion waits for the event loop, so form code still on the call stack can finish. The
  // pointer is cleared at once, which makes currentView() and redraw() stop using the form.
  m_form->deleteLater();
  m_form = nullptr;
  placeView();
  // A child added to a parent that is already visible stays hidden until it is shown. It gets its
  // geometry first, so it does not appear at a default size.
  m_confirmation->show();
  animateHeight();
}

QWidget* SetReminderBottomSheet::currentView() const {
  if (m_confirmation) return m_confirmation;
  return m_form;
}

// Measures the current view at the sheet's width, because wrapped text makes the height depend on
// it. Before the first layout the width is 0 and the view's own hint is used instead.
int SetReminderBottomSheet::naturalHeight() const {
  QWidget* view = currentView();
  if (!view) return 0;
  const int width = this->width() > 0 ? this->width() : view->sizeHint().width();
  if (view == m_form) return m_form->naturalHeight(width);
  QLayout* layout = view->layout();
  if (layout && layout->hasHeightForWidth()) return layout->totalHeightForWidth(width);
  return view->sizeHint().height();
}

void SetReminderBottomSheet::animateHeight() { m_height->animateTo(naturalHeight()); }

void SetReminderBottomSheet::redraw() {
  if (m_form) m_form->refresh();
  animateHeight();
}

// The sheet has no layout of its own, so its view has to be sized by hand after each resize or
// change of view.
void SetReminderBottomSheet::placeView() {
  if (QWidget* view = currentView()) view->setGeometry(rect());
}

// The height is the animated value, not the view's own, so the parent follows each step; 411.6 is
// rounded to 412.
QSize SetReminderBottomSheet::sizeHint() const {
  QWidget* view = currentView();
  const int width = view ? view->sizeHint().width() : 0;
  return {width, int(std::lround(m_height->value()))};
}

// A zero minimum lets the parent make the sheet smaller than its content.
QSize SetReminderBottomSheet::minimumSizeHint() const { return {0, 0}; }

void SetReminderBottomSheet::mousePressEvent(QMouseEvent* event) {
  // A press outside the fields takes the keyboard focus back to the sheet.
  QWidget* focused = QApplication::focusWidget();
  // Focus held by a widget outside this sheet is left alone.
  if (focused && isAncestorOf(focused)) {
    if (auto* entry = AncestorLookup::nearest<ModalEntry>(this)) {
      entry->setFocus(Qt::MouseFocusReason);
    } else {
      focused->clearFocus();
    }
  }
  // The sheet below still sees the press, so a drag can start anywhere.
  event->ignore();
}

void SetReminderBottomSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeView();
  // Only a new width changes how text wraps. Height changes also come from the animation itself,
  // and jumping while it runs would cut it short.
  if (event->oldSize().width() != width() && !m_height->isAnimating())
    m_height->jumpTo(naturalHeight());
}

}  // namespace meridale
