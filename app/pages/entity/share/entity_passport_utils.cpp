/*
 * Writes the share messages for one entity and for a tag group, and hands them to the clipboard or
 * the share sheet before logging the share. The message builders collect lines in a list and join
 * them at the end. For each sun event they ask eventToday for the clock time, calculateEventTimes
 * for the distance to its last and next occurrence, and formatDuration to put those into words.
 * One instant is carried through a whole message, so its times agree with each other. The name of
 * a shared image file and the rounded clip of the passport cards are made here too.
 */
#include "app/pages/entity/share/entity_passport_utils.h"

#include <QPointer>
#include <cmath>
#include <cstdlib>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/locale_resolution.h"
#include "app/pages/entity/share/share_dialogs.h"
#include "app/pages/entity/share/share_sheet_service.h"
#include "app/services/crash_reporting/package_info.h"
#include "app/services/stats/stat_service.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/time_controls/time_controls.h"
#include "app/utils/day_fraction.h"
#include "app/utils/wall_clock.h"
#include "meridale_config.h"
#include "packages/core/date_time_helper_ext.h"
#include "packages/tamsel_ui/transform_effect.h"
#include "packages/zones/zone_database.h"
#include "platform/share/share_clipboard.h"

namespace meridale {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
// 0.01 of a day: 14.4 minutes either side of an event.
constexpr double kCurrentlyWindow = 0.01;

// The web app's page `path` after two blank lines; nothing where no web app is configured, as
// a link to an address nobody owns would mislead.
void appendWebAppLink(QStringList& lines, const QString& path) {
  // Callers pass `path` with its leading slash; nothing is inserted between it and the base.
  const QString base = deploymentSetting("MERIDALE_WEB_APP_URL", MERIDALE_WEB_APP_URL);
  if (base.isEmpty()) return;
  lines << QString() << QString() << "👉🏻 View more @ " + base + path;
}

// The wall-clock time of `offset` on the local date of `now`, from its fields, so that a
// daylight-saving change earlier that day does not move it.
ZonedTime eventToday(const ZonedTime& now, const Zone& zone, std::chrono::milliseconds offset) {
  // Splits the offset into clock fields: 23,415,000 ms gives hour 6, minute 390 % 60 = 30 and
  // second 15, so 06:30:15. The hour is not reduced to a day, so the offset should lie from zero
  // up to, but not including, 24 hours.
  const std::int64_t ms = offset.count();
  return zonedCopy(now, zone,
                   {.hour = int(ms / 3'600'000),
                    .minute = int(ms / 60'000 % 60),
                    .second = int(ms / 1000 % 60),
                    .millisecond = 0});
}

struct SunEvent {
  const char* label;
  std::chrono::milliseconds offset;
};

// Midnight, then sunrise, noon and sunset: the rows of a message with solar events.
std::vector<SunEvent> sunEventsOf(const LocationModel& location) {
  // Only for a location with solar events, since the three optional times are dereferenced
  // unchecked. Both callers of appendSunLines test for that first.
  return {{"🌑 Midnight: ", std::chrono::milliseconds(0)},
          {"🌅 Sunrise: ", *location.sunrise()},
          {"☀️ High Noon: ", *location.noon()},
          {"🌇 Sunset: ", *location.sunset()}};
}

// "It's currently sunrise in " and the like, when `now` is within reach of an event.
std::optional<QString> currentlyText(const LocationModel& location, const ZonedTime& now) {
  // Both sides are fractions of a day. A sunrise at 06:00 is 0.25, so it matches from about
  // 05:45:36 to 06:14:24. The events are tried in order and the first match wins, so at most one
  // such line appears.
  const double nowF = toRange(now);
  const auto fraction = [](std::chrono::seconds s) {
    return double(std::chrono::milliseconds(s).count()) / kDayMs;
  };
  if (std::abs(nowF - fraction(*location.sunrise())) <= kCurrentlyWindow)
    return "It's currently sunrise in ";
  if (std::abs(nowF - fraction(*location.noon())) <= kCurrentlyWindow)
    return "It's currently noon in ";
  if (std::abs(nowF - fraction(*location.sunset())) <= kCurrentlyWindow)
    return "It's currently sunset in ";
  return std::nullopt;
}

// The sun lines of one entity; `indent` goes before each event line, one more tab before its
// "Last" and "Next" lines. A blank line leads each event unless `compact`.
void appendSunLines(QStringList& lines, const Entity& entity, const ZonedTime& now,
                    const SettingsBox& settings, const QString& indent, bool compact) {
  // The entity must have a zone and solar events; nothing below checks either.
  const LocationModel& location = *entity.userLocation();
  const Zone& zone = *entity.location();
  const AppNumberFormat numbers = AppNumberFormat::detached(settings);
  // The message is English throughout, its durations too.
  const auto english = lookupAppLocalizations(AppLocale(u"en"));
  if (const auto currently = currentlyText(location, now))
    lines << indent + *currently + QString::fromStdString(location.name()) + ".";
  for (const SunEvent& event : sunEventsOf(location)) {
    if (!compact) lines << QString();
    lines << indent + event.label +
                 EntityPassportUtils::formattedTime(eventToday(now, zone, event.offset), settings);
    // Takes the instant of `now` instead of reading the clock again, so that "Last" and "Next" fit
    // the time printed at the head of the message.
    const EventTimes times =
        EntityPassportUtils::calculateEventTimes(entity, event.offset, now.instantMs);
    lines << indent +
                 "\tLast: " + EntityPassportUtils::formatDuration(times.last, *english, numbers) +
                 " ago.";
    lines << indent +
                 "\tNext: " + EntityPassportUtils::formatDuration(times.next, *english, numbers) +
                 " from now.";
  }
}

// The message is English throughout.
QString unknownZoneText() {
  return lookupAppLocalizations(AppLocale(u"en"))->entityUiUnknownTimeZone();
}

// Every line gets a newline, the last one included, so an empty entry in the list becomes a blank
// line.
QString joined(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + "\n";
  return text;
}

}  // namespace

std::int64_t EntityPassportUtils::nowMs() { return WallClock::environment().nowMsSinceEpoch(); }

// The entity's own name under its chosen source, or else the name of its location. placeOf makes
// the same test and must stay in step with it.
QString EntityPassportUtils::shareName(const Entity& entity) {
  const auto own = entity.getNameForSource(entity.nameSource());
  return QString::fromStdString(own ? *own : entity.userLocation()->name());
}

// Completes shareName without repeating it. An entity named "Ana" in Lisbon with the subtitle
// "Portugal" reads "Ana - Lisbon (Portugal)"; without a name of its own it reads "Lisbon -
// Portugal", as the location's name has already been used. This is called for entities without a
// zone too, so userLocation() must be set even for them.
QString EntityPassportUtils::placeOf(const Entity& entity) {
  const LocationModel& location = *entity.userLocation();
  const auto subtitle = location.subtitle();
  if (!entity.getNameForSource(entity.nameSource()))
    return subtitle ? QString::fromStdString(*subtitle) : QString();
  const QString name = QString::fromStdString(location.name());
  return subtitle ? name + " (" + QString::fromStdString(*subtitle) + ")" : name + " ";
}

QString EntityPassportUtils::constructEntityShareMessage(const Entity& entity,
                                                         const SettingsBox& settings) {
  return constructEntityShareMessage(entity, settings, nowMs());
}

// The instant is an argument, so the clock is read once, by the shorter overload, and serves the
// time, the date and the sun lines alike.
QString EntityPassportUtils::constructEntityShareMessage(const Entity& entity,
                                                         const SettingsBox& settings,
                                                         std::int64_t atMs) {
  QStringList lines;
  lines << shareName(entity) + " - " + placeOf(entity) + " on Meridale:";
  lines << QString();
  // location() is dereferenced in the other branch, so an entity without a zone must be turned
  // away here.
  if (!entity.knowsZone()) {
    lines << unknownZoneText();
  } else {
    const ZonedTime now = entity.location()->at(atMs);
    lines << formattedTime(now, settings) + " - " + formattedDate(now, settings);
    if (entity.userLocation()->hasSolarEvents())
      appendSunLines(lines, entity, now, settings, QString(), false);
  }
  appendWebAppLink(lines, "/entity/" + QString::fromStdString(entity.id()));
  return joined(lines);
}

QString EntityPassportUtils::constructBulkTagEntityShareMessage(
    const Account& account, const std::vector<std::string>& tags,
    const std::vector<Entity>& entities, const Entity& user, const SettingsBox& settings) {
  // A fresh store: the group is taken at the present moment.
  const TimeControlsStore store(
      TimeControlsInitialState{user.knowsZone() ? user.location() : ZoneDatabase::utc()});
  const GroupInfo info = calculateGroupInfo(entities, &store, user);
  // The average and the median each carry a zone of their own, and each is written as the wall
  // clock of that zone.
  const ZonedTime average = info.average.zone->at(info.average.instantMs);
  const ZonedTime median = info.median.zone->at(info.median.instantMs);
  QStringList lines;
  lines << constructTagTitle(tags) + " on Meridale:";
  lines << QString();
  lines << "Average Time: " + formattedTime(average, settings) + " - " +
               formattedDate(average, settings);
  lines << "Median Time: " + formattedTime(median, settings) + " - " +
               formattedDate(median, settings);
  // Sun lines are added for all members or for none, depending on the group's size: five members
  // may have them, six have none. Only the members in sortedEntities count. The limit equals
  // kMaxMiniCards of the group card but is written separately, so a change to one does not reach
  // the other.
  const bool few = info.sortedEntities.size() <= 5;
  for (const Entity& entity : info.sortedEntities) {
    // Every member is shown at the group's reference instant, not at a fresh reading of the clock,
    // so the rows belong to the same moment.
    const ZonedTime now = entity.location()->at(info.referenceMs);
    lines << QString();
    lines << shareName(entity) + " - " + placeOf(entity) + ":";
    lines << "\t" + formattedTime(now, settings) + " - " + formattedDate(now, settings);
    if (few && entity.userLocation()->hasSolarEvents())
      appendSunLines(lines, entity, now, settings, "\t", true);
    // A null slot and an empty one are treated alike: the member gets no tag line.
    const std::vector<std::string>* slot = account.tagsOf(entity.id());
    if (slot && !slot->empty()) lines << "\t" + constructTagTitle(*slot);
  }
  // The group's sums leave out a member without a zone; the message still names it.
  for (const Entity& entity : entities) {
    if (entity.knowsZone()) continue;
    lines << QString();
    lines << shareName(entity) + " - " + placeOf(entity) + ":";
    lines << "\t" + unknownZoneText();
  }
  appendWebAppLink(lines, "/");
  return joined(lines);
}

// How long ago the event last happened and how long until it happens again, at `atMs`. Both are
// differences between times of day in the entity's zone, with each day counted as 24 hours, so for
// one event they add up to exactly one day. The entity must know its zone.
EventTimes EntityPassportUtils::calculateEventTimes(const Entity& entity,
                                                    std::chrono::milliseconds offset,
                                                    std::int64_t atMs) {
  const std::int64_t nowT =
      std::chrono::milliseconds(toDuration(entity.location()->at(atMs))).count();
  const std::int64_t offsetMs = offset.count();
  // The event's time of day on today's date.
  const std::int64_t eventT = ((offsetMs % kDayMs) + kDayMs) % kDayMs;
  // With an event at 06:00 and the time at 10:00, the last was 10 - 6 = 4 hours ago and the next
  // is in 24 - 10 + 6 = 20 hours. At 04:00 the second return applies: the last was 4 + 24 - 6 = 22
  // hours ago and the next is in 2 hours. At the very moment of the event the comparison is false,
  // so "last" is a full day and "next" is zero.
  if (eventT < nowT)
    return {std::chrono::milliseconds(nowT - offsetMs),
            std::chrono::milliseconds(kDayMs - nowT + offsetMs)};
  return {std::chrono::milliseconds(nowT + kDayMs - offsetMs),
          std::chrono::milliseconds(offsetMs - nowT)};
}

// Puts a duration into words, leaving out parts that are zero and dropping seconds from one minute
// up: 119 seconds is one minute, and exactly 24 hours is one day with nothing after it. A zero
// duration still gives a text, zero seconds. From seven days on it switches to a clock-like form.
QString EntityPassportUtils::formatDuration(std::chrono::microseconds duration,
                                            const AppLocalizations& texts,
                                            const AppNumberFormat& format) {
  const std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  const std::int64_t m = s / 60, h = s / 3600, d = s / 86400;
  // What is left after the larger units. For 93,780 seconds, m is 1563, h is 26 and d is 1, so rm
  // = 1563 - 1560 = 3 and rh = 26 - 24 = 2: one day, two hours, three minutes.
  const std::int64_t rm = m - 60 * h, rh = h - 24 * d;
  if (d >= 7) {
    // Hours are not split into days here, and the fraction has six digits: exactly seven days
    // gives 168:00:00.000000 before the digits are formatted.
    const std::int64_t us = duration.count();
    return format.digits(QString("%1:%2:%3.%4")
                             .arg(h)
                             .arg(rm, 2, 10, QChar('0'))
                             .arg(s % 60, 2, 10, QChar('0'))
                             .arg(us % 1'000'000, 6, 10, QChar('0')));
  }
  using Unit = QString (AppLocalizations::*)(std::int64_t, const QString&) const;
  QString text;
  // Each unit joins the larger ones before it.
  const auto add = [&](std::int64_t n, Unit unit) {
    // The unit's text receives both the bare count and its formatted digits. Calls must run from
    // the largest unit to the smallest, because the join puts the new part second.
    const QString part = (texts.*unit)(n, format.digits(QString::number(n)));
    text = text.isEmpty() ? part : texts.entityUiDurationJoin(text, part);
  };
  if (s < 60) {
    add(s, &AppLocalizations::entityUiDurationSeconds);
  } else if (m < 60) {
    add(m, &AppLocalizations::entityUiDurationMinutes);
  } else if (h < 24) {
    add(h, &AppLocalizations::entityUiDurationHours);
    if (rm > 0) add(rm, &AppLocalizations::entityUiDurationMinutes);
  } else {
    add(d, &AppLocalizations::entityUiDurationDays);
    if (rh > 0) add(rh, &AppLocalizations::entityUiDurationHours);
    if (rm > 0) add(rm, &AppLocalizations::entityUiDurationMinutes);
  }
  return text;
}

QString EntityPassportUtils::formattedTime(const ZonedTime& at, const SettingsBox& settings) {
  return AppDateFormat::detached(settings).time(at);
}

QString EntityPassportUtils::formattedDate(const ZonedTime& at, const SettingsBox& settings) {
  return AppDateFormat::detached(settings).mediumDate(at);
}

// The tags "a" and "b" give "#a, #b"; an empty list gives an empty string.
QString EntityPassportUtils::constructTagTitle(const std::vector<std::string>& tags) {
  QStringList parts;
  for (const std::string& tag : tags) parts << "#" + QString::fromStdString(tag);
  return parts.join(", ");
}

GroupInfo EntityPassportUtils::calculateGroupInfo(const std::vector<Entity>& entities,
                                                  const TimeControlsStore* store,
                                                  const Entity& user) {
  // The qualification is needed: a plain call would find this three-parameter member and hide the
  // four-parameter function of the namespace.
  return meridale::calculateGroupInfo(QList<Entity>(entities.begin(), entities.end()), store, user,
                                      nowMs());
}

// Names the file after the device's local time at `atMs`, using the offset in force at that
// instant. With the stem "x", instant 0 and an offset of 3600 seconds, the name is
// meridale_x_19700101T010000.000000.png.
QString EntityPassportUtils::imageFileName(const QString& stem, std::int64_t atMs) {
  const int offset = WallClock::environment().utcOffsetSecondsAt(atMs);
  const CivilTime t = CivilTime::fromLocalMs(atMs + std::int64_t(offset) * 1000);
  const auto two = [](int v) { return QString("%1").arg(v, 2, 10, QChar('0')); };
  // Each arg call fills the lowest-numbered markers still left, so the order of the calls is the
  // order of the fields. Milliseconds are scaled to six digits: 7 becomes 007000.
  return QString("meridale_%1_%2%3%4T%5%6%7.%8.png")
      .arg(stem)
      .arg(t.year, 4, 10, QChar('0'))
      .arg(two(t.month), two(t.day), two(t.hour), two(t.minute), two(t.second))
      .arg(t.millisecond * 1000, 6, 10, QChar('0'));
}

// The entity and the environment are taken by value because the coroutine can outlive the call
// that started it. The widget can close meanwhile, so it is held through a QPointer, and the texts
// that depend on it are fetched before the first suspension.
QCoro::Task<> EntityPassportUtils::onShareText(QWidget* context, Entity entity,
                                               bool copyToClipboard, ShareEnvironment environment) {
  QPointer<QWidget> caller = context;
  const AppLocalizations& texts = AppLocalizations::of(context);
  const QString copied = texts.entityUiCopiedToClipboard();
  const QString subject = texts.entityUiShareSubject(shareName(entity));
  const QString message = constructEntityShareMessage(entity, SettingsBox(*environment.settings));
  if (copyToClipboard) {
    ShareClipboard::writeText(message);
    if (caller && caller->isVisible()) SnackBar::show(caller, copied);
  } else {
    ShareRequest request{.text = message, .subject = subject};
    QCoro::Task<> sharing = shareThrough(environment, caller, std::move(request));
    co_await std::move(sharing);
  }
  // Reached by both ways of sharing, once the copy is made or the sharing task has finished. If
  // that task throws, nothing is logged.
  QCoro::Task<> logging =
      StatService::logShare(ShareContentType::entityText, entity.id(),
                            copyToClipboard ? ShareMethod::copy : ShareMethod::share);
  co_await std::move(logging);
}

QCoro::Task<> EntityPassportUtils::onShareBulkTagEntityText(QWidget* context, Account account,
                                                            std::vector<std::string> tags,
                                                            std::vector<Entity> entities,
                                                            bool copyToClipboard,
                                                            ShareEnvironment environment) {
  QPointer<QWidget> caller = context;
  const AppLocalizations& texts = AppLocalizations::of(context);
  const QString subject = texts.entityUiShareTagSubject(constructTagTitle(tags));
  const std::optional<Entity> user = environment.user();
  // Checked before anything is copied or sent, as the group's figures are computed relative to the
  // user. Being thrown inside a coroutine, the exception reaches whoever awaits the task. The
  // `user` callback itself must be set.
  if (!user) throw std::logic_error("Sharing a tag group needs the signed-in user.");
  const QString message = constructBulkTagEntityShareMessage(account, tags, entities, *user,
                                                             SettingsBox(*environment.settings));
  if (copyToClipboard) {
    ShareClipboard::writeText(message);
    if (caller && caller->isVisible()) {
      // The dialog is awaited, so the share is logged only after the dialog's task completes.
      QCoro::Task<> dialog = showCopiedTextDialog(caller, message);
      co_await std::move(dialog);
    }
  } else {
    ShareRequest request{.text = message, .subject = subject};
    QCoro::Task<> sharing = shareThrough(environment, caller, std::move(request));
    co_await std::move(sharing);
  }
  QCoro::Task<> logging =
      StatService::logShare(ShareContentType::bulkTagEntityText, shareItemIdOfTags(tags),
                            copyToClipboard ? ShareMethod::copy : ShareMethod::share);
  co_await std::move(logging);
}

// The widget must already carry a TransformEffect, as the cast is unchecked. The path is built
// from the widget's current size in its own coordinates, so this has to be called again after each
// resize. The values start from their defaults, so whatever else was set on the effect is
// replaced.
void clipToRoundedCorners(QWidget* sky, double radius) {
  auto* effect = static_cast<TransformEffect*>(sky->graphicsEffect());
  TransformEffect::Values values;
  values.clip = true;
  values.clipPath = Shapes::roundedSuperellipse(QRectF(QPointF(), QSizeF(sky->size())),
                                                {radius, radius, radius, radius});
  effect->setValues(values);
}

}  // namespace meridale
