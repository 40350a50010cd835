#pragma once

#include <QCoro/QCoroTask>

#include "platform/autostart/xdg_autostart.h"

namespace meridale {

class Box;

/// Whether Meridale starts in the background when the user logs in, so that reminders arrive
/// while its window was never opened: the XDG autostart entry. The user is asked once, when
/// notifications are first allowed; the app settings show it as a switch.
class StartAtLogin {
 public:
  /// `settings` is the box "settings", which remembers that the user was asked.
  StartAtLogin(XdgAutostart autostart, Box& settings);

  /// Whether the entry is there for the desktop to start.
  bool isOn() const;
  /// Writes or removes the entry and counts as the user's answer; false (logged) when the
  /// entry could not be written or removed.
  bool set(bool on);
  /// Whether the user has answered, in the offer or with the switch.
  bool offered() const;
  QCoro::Task<> markOffered();

  void dispose() {}

 private:
  XdgAutostart m_autostart;
  Box& m_settings;
};

}  // namespace meridale
