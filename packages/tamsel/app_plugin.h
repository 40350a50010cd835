#pragma once

#include <QObject>
#include <QPluginLoader>
#include <QString>

namespace meridale {

/// One of the app's plugins: a library that links what start-up should not load (audio, SMTP),
/// loaded on first use from the app's own plugin folder and never unloaded.
class AppPlugin {
 public:
  /// The plugin file `fileName` ("libmeridale_smtp.so") in `folder`.
  AppPlugin(QString fileName, QString folder = defaultFolder());

  /// The folder "meridale" beside the library holding this code (the app library, else the
  /// program): the same in the build tree and once installed, and never one a stranger chooses.
  static QString defaultFolder();

  /// The plugin's root object as `Interface`, loaded on the first call; nullptr when the plugin
  /// is missing, cannot be loaded or does not implement `Interface`, the reason in error().
  /// Not thread-safe: callers on several threads hold a lock around it.
  template <class Interface>
  Interface* instance() {
    QObject* root = rootObject();
    auto* implementation = qobject_cast<Interface*>(root);
    if (root && !implementation) noteWrongInterface();
    return implementation;
  }

  /// Why the last instance() gave nullptr.
  const QString& error() const { return m_error; }

 private:
  QObject* rootObject();
  void noteWrongInterface();

  QString m_path;
  QPluginLoader m_loader;
  QString m_error;
};

}  // namespace meridale
