/*
 * Switches the autostart entry and remembers in the settings box that the user has answered. The
 * entry itself is the only record of on or off; the box holds just the answered mark.
 */
#include "app/services/start_at_login/start_at_login.h"

#include "app/settings_boxes/settings_box.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

StartAtLogin::StartAtLogin(XdgAutostart autostart, Box& settings)
    : m_autostart(std::move(autostart)), m_settings(settings) {}

bool StartAtLogin::isOn() const { return m_autostart.isEnabled(); }

bool StartAtLogin::set(bool on) {
  bool changed = true;
  // A failure ends here as a log line and a false result. The answer is still marked, so a failed
  // attempt does not bring the question back.
  try {
    on ? m_autostart.enable() : m_autostart.disable();
  } catch (const std::exception& error) {
    VellLogger::warning<StartAtLogin>(
        "Could not change the start at login.",
        {.data = nlohmann::ordered_json{{"on", on}, {"error", error.what()}}});
    changed = false;
  }
  // After the entry: marking it offered tells the settings pages to show the entry as it is.
  startDetached(markOffered());
  return changed;
}

bool StartAtLogin::offered() const {
  return SettingsBox(m_settings).get(SettingsBox::kStartAtLoginOffered, false);
}

QCoro::Task<> StartAtLogin::markOffered() {
  // Once marked, further switches write nothing to the box.
  if (offered()) co_return;
  co_await SettingsBox(m_settings).set(SettingsBox::kStartAtLoginOffered, true);
}

}  // namespace meridale
