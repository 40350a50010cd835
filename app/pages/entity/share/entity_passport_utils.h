#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/entity/share/share_environment.h"
#include "app/ui/tags/group_info.h"
#include "packages/core/account.h"
#include "packages/core/entity.h"
#include "packages/zones/zone.h"

class QWidget;

namespace meridale {

class AppLocalizations;
class AppNumberFormat;
class SettingsBox;
class TimeControlsStore;

/// The time since the last and until the next occurrence of a daily event, in whole ms.
struct EventTimes {
  std::chrono::milliseconds last{0};
  std::chrono::milliseconds next{0};
  friend bool operator==(const EventTimes&, const EventTimes&) = default;
};

/// What the share sheets and cards compute: the share messages and their text and image
/// actions, the last and next occurrence of a daily event, durations and times as text, tag
/// titles and group statistics. "Now" is the wall clock's (`WallClock::environment`).
class EntityPassportUtils {
 public:
  EntityPassportUtils() = delete;

  static constexpr const char* kFailedToShareCardImage = "Failed to share card image";

  /// The entity's own name for its name source, else its location's name.
  static QString shareName(const Entity& entity);
  /// "Berlin (Europe/Berlin)" for a named entity ("Berlin " without subtitle); the subtitle
  /// alone (or nothing) for an entity without a name of its own.
  static QString placeOf(const Entity& entity);

  /// The plain-text message of one entity at `atMs` (ms since the epoch), ending with its link.
  static QString constructEntityShareMessage(const Entity& entity, const SettingsBox& settings,
                                             std::int64_t atMs);
  static QString constructEntityShareMessage(const Entity& entity, const SettingsBox& settings);
  /// The message of a tag group with `user` among its members, at the present moment.
  static QString constructBulkTagEntityShareMessage(const Account& account,
                                                    const std::vector<std::string>& tags,
                                                    const std::vector<Entity>& entities,
                                                    const Entity& user,
                                                    const SettingsBox& settings);

  /// Last and next occurrence of the event `offset` after local midnight, seen from `atMs` in
  /// the entity's zone. An event at the present second has not passed: last is a full day.
  static EventTimes calculateEventTimes(const Entity& entity, std::chrono::milliseconds offset,
                                        std::int64_t atMs);
  /// "1 hr, 1 min", "59 secs", "2 days, 3 hrs" in the catalogue's words; from seven days the
  /// clock "168:00:00.000000". Digits are the number format's.
  static QString formatDuration(std::chrono::microseconds duration, const AppLocalizations& texts,
                                const AppNumberFormat& format);
  /// The time and the medium date in the persisted language and clock settings.
  static QString formattedTime(const ZonedTime& at, const SettingsBox& settings);
  static QString formattedDate(const ZonedTime& at, const SettingsBox& settings);
  /// "#work, #family"; empty for no tags.
  static QString constructTagTitle(const std::vector<std::string>& tags);
  /// The group statistics of `entities` with `user`, at the store's custom moment or now.
  static GroupInfo calculateGroupInfo(const std::vector<Entity>& entities,
                                      const TimeControlsStore* store, const Entity& user);

  /// "meridale_<stem>_20251214T103044.123000.png": the device's local time at `atMs`, in the
  /// basic form, since some file systems refuse ":".
  static QString imageFileName(const QString& stem, std::int64_t atMs);

  /// Copies the entity's message or hands it to the share sheet, then records the statistic.
  static QCoro::Task<> onShareText(QWidget* context, Entity entity, bool copyToClipboard,
                                   ShareEnvironment environment);
  /// The same for a tag group; a copy is confirmed by a dialog showing the message.
  static QCoro::Task<> onShareBulkTagEntityText(QWidget* context, Account account,
                                                std::vector<std::string> tags,
                                                std::vector<Entity> entities, bool copyToClipboard,
                                                ShareEnvironment environment);
  /// Renders the entity's card (with `store`'s moment, none for now) and copies or shares it.
  /// A failed rendering shows the failure dialog and records nothing.
  static QCoro::Task<> onShareCardImage(QWidget* context, Entity entity, bool copyToClipboard,
                                        ShareEnvironment environment,
                                        TimeControlsStore* store = nullptr);
  /// Renders the group's card and copies or shares it.
  static QCoro::Task<> onShareBulkTagCardImage(QWidget* context, std::vector<std::string> tags,
                                               std::vector<Entity> entities, bool copyToClipboard,
                                               ShareEnvironment environment);

  /// The present moment, ms since the epoch.
  static std::int64_t nowMs();
};

/// Clips `sky` and everything on it to rounded corners of `radius` through its
/// `TransformEffect`, fitted to the sky's current size (call again after a resize).
void clipToRoundedCorners(QWidget* sky, double radius);

}  // namespace meridale
