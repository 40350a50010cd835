#include "packages/tamsel/app_plugin.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace meridale {

namespace {
constexpr const char* kMissingFile = "There is no plugin file %1";
constexpr const char* kWrongInterface = "The plugin %1 does not offer the interface asked for";
}  // namespace

AppPlugin::AppPlugin(QString fileName, QString folder)
    : m_path(QDir(folder).absoluteFilePath(fileName)) {
  // Unloading at exit would tear libraries such as the audio backend away from their threads.
  m_loader.setLoadHints(QLibrary::PreventUnloadHint);
}

QString AppPlugin::defaultFolder() {
  Dl_info info{};
  // A program name may be relative to a folder since left; a loaded library's path is absolute.
  if (dladdr(reinterpret_cast<void*>(&AppPlugin::defaultFolder), &info) && info.dli_fname &&
      QDir::isAbsolutePath(QString::fromLocal8Bit(info.dli_fname)))
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + "/meridale";
  return QCoreApplication::applicationDirPath() + "/meridale";
}

QObject* AppPlugin::rootObject() {
  if (m_loader.fileName().isEmpty()) {
    // QPluginLoader takes a missing file without a word; say which one.
    if (!QFileInfo(m_path).isFile()) {
      m_error = QString(kMissingFile).arg(m_path);
      return nullptr;
    }
    m_loader.setFileName(m_path);
  }
  QObject* root = m_loader.instance();
  if (!root) m_error = m_loader.errorString();
  return root;
}

void AppPlugin::noteWrongInterface() { m_error = QString(kWrongInterface).arg(m_path); }

}  // namespace meridale
