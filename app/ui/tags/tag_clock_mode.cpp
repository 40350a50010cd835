/*
 * Converts the clock mode to and from its stored name, and keeps one process-wide holder that is
 * made on first request and tells its listeners when the mode changes.
 */
#include "app/ui/tags/tag_clock_mode.h"

#include <memory>

#include "app/settings_boxes/settings_box.h"

namespace meridale {

namespace {
std::unique_ptr<TagModeHolder>& tagModeInstance() {
  static std::unique_ptr<TagModeHolder> holder;
  return holder;
}
}  // namespace

QString tagClockModeName(TagClockMode mode) {
  return mode == TagClockMode::median ? QStringLiteral("median") : QStringLiteral("average");
}

std::optional<TagClockMode> tagClockModeFromName(const QString& name) {
  if (name == u"average") return TagClockMode::average;
  if (name == u"median") return TagClockMode::median;
  return std::nullopt;
}

QString toString(TagClockMode mode) { return "TagClockMode." + tagClockModeName(mode); }

void TagModeHolder::setMode(TagClockMode mode) {
  if (mode == m_mode) return;
  // Stored before the signal, so a listener that calls mode() already gets the new value.
  m_mode = mode;
  emit modeChanged(mode);
}

TagModeHolder& inMemoryTagMode(const SettingsBox* settings) {
  auto& holder = tagModeInstance();
  if (!holder) {
    const QString stored =
        settings ? settings->get(SettingsBox::kTagClockMode, "average") : QStringLiteral("average");
    holder = std::make_unique<TagModeHolder>(
        tagClockModeFromName(stored).value_or(TagClockMode::average));
  }
  return *holder;
}

// Destroys the holder, so references handed out earlier must not be used afterwards, and listeners
// have to connect to the next one.
void resetInMemoryTagModeForTesting() { tagModeInstance().reset(); }

}  // namespace meridale
