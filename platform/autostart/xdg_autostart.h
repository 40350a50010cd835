#pragma once

#include <QString>
#include <QStringList>

namespace meridale {

/// The XDG autostart entry that starts the program in the background when the user logs in:
/// a desktop entry in $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset), named after
/// the application id, running the program with `kBackgroundArgument`.
class XdgAutostart {
 public:
  /// The argument the entry starts the program with: no window, the tray if tray mode is on.
  static constexpr const char* kBackgroundArgument = "--background";

  struct Options {
    /// Reverse-DNS application id: the entry is "<appId>.desktop", its icon the same name.
    QString appId;
    /// The program the entry starts; empty means this process's own executable.
    QString program;
    /// The autostart folder; empty means the user's, as above.
    QString folder;
  };

  explicit XdgAutostart(Options options);

  /// The entry's full path.
  QString entryPath() const;
  /// Whether the entry exists and the desktop is not told to skip it ("Hidden=true").
  bool isEnabled() const;
  /// Writes the entry (owner read-write), replacing one of the same name. Throws
  /// std::runtime_error naming the path when it cannot be written.
  void enable() const;
  /// Removes the entry; a missing entry is fine. Throws std::runtime_error when it stays.
  void disable() const;

  /// The entry's text for `program`; one whose path holds "%" is started through env.
  QString entryText(const QString& program) const;
  /// `argument` as one argument of an Exec key: quoted, with the characters desktop entries
  /// reserve escaped, and "%" doubled so no field code is read into it.
  static QString execArgument(const QString& argument);

 private:
  QString program() const;

  Options m_options;
};

}  // namespace meridale
