#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace meridale {

class SettingsBox;

/// How a tag group's clock sums up its members' times.
enum class TagClockMode { average, median };

/// The stored name: "average" or "median".
QString tagClockModeName(TagClockMode mode);
/// The mode of a stored name; none for anything else.
std::optional<TagClockMode> tagClockModeFromName(const QString& name);
/// "TagClockMode.average" and so on.
QString toString(TagClockMode mode);

/// The application's current tag clock mode. Setting it notifies the listeners; storing the
/// choice is left to the settings page.
class TagModeHolder : public QObject {
  Q_OBJECT
 public:
  explicit TagModeHolder(TagClockMode mode) : m_mode(mode) {}

  TagClockMode mode() const { return m_mode; }
  void setMode(TagClockMode mode);

 signals:
  void modeChanged(TagClockMode mode);

 private:
  TagClockMode m_mode;
};

/// The process-wide holder, made at its first call from the "tag_clock_mode" of `settings`
/// (an unknown name or no box gives average); later calls return it and ignore `settings`.
TagModeHolder& inMemoryTagMode(const SettingsBox* settings = nullptr);
/// Drops the holder so the next call reads the setting again; for tests.
void resetInMemoryTagModeForTesting();

}  // namespace meridale
