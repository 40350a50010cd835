// Feeds arbitrary bytes to the preferences store as its file: reading must neither crash nor
// build a tree past the depth limit, and a write must keep every entry that read, plus a copy
// of damaged bytes.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "packages/tamsel/bounded_json.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage_shared_preferences/preferences_parser.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"

namespace {

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

// Each warning captures a stack trace: logging would take most of the time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  meridale::VellLogger::init(meridale::LogMode::disabled, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static const auto previous = qInstallMessageHandler(silent);
  (void)previous;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = meridale::parsePreferences(text);
  // The members are checked, not parsed: the check must agree with the parser, for each member
  // and for the whole file.
  for (const auto& member : parsed.members)
    check(!meridale::parseBoundedJsonOrDiscarded(member.text, meridale::kMaxJsonDepth - 1)
               .is_discarded());
  if (!text.empty())
    check(parsed.damaged == !meridale::parseBoundedJsonOrDiscarded(text).is_object());

  for (const QString& entry : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
    QFile::remove(dir.filePath(entry));
  const QString path = dir.filePath("preferences.json");
  {
    QFile file(path);
    check(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(size));
  }
  meridale::PreferencesStore store(path);
  const QStringList before = store.keys();
  store.setValue("fuzz", true);

  const QStringList after = meridale::PreferencesStore(path).keys();
  for (const QString& key : before) check(after.contains(key));
  check(after.contains("fuzz"));
  if (parsed.damaged) {
    QFile copy(path + ".corrupt-1");
    check(copy.open(QIODevice::ReadOnly) &&
          copy.readAll() == QByteArray(text.data(), qsizetype(size)));
  }
  return 0;
}
