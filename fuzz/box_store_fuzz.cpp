// Feeds arbitrary bytes to the box opener as a data file: it must neither crash nor hang, and
// whatever it keeps must take a write and reopen to the same keys.
#include <zlib.h>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>

#include "packages/vell_logger/vell_logger.h"
#include "platform/box_store/box_store.h"
#include "platform/box_store/box_store_error.h"

namespace {

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

// Every task of the store finishes before it returns, so this runs to its end when called.
QCoro::Task<void> exercise(const QString& folder) {
  QList<meridale::BoxKey> keys;
  {
    meridale::BoxStore store(folder);
    meridale::Box* box = co_await store.openBox("fuzz");
    box->values();
    co_await box->put(QString("after"), true);
    keys = box->keys();
  }
  meridale::BoxStore store(folder);
  meridale::Box* box = co_await store.openBox("fuzz");
  if (box->keys() != keys) std::abort();
}

// Random bytes almost never carry a valid checksum; with the first byte odd, the rest is cut
// into frames by their lengths and each gets a correct one, so the key and value readers are
// reached too.
QByteArray withChecksums(QByteArray bytes) {
  qsizetype offset = 0;
  while (bytes.size() - offset >= 8) {
    const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + offset);
    if (length < 8 || length > bytes.size() - offset) break;
    char* frame = bytes.data() + offset;
    qToLittleEndian<quint32>(crc32(0, reinterpret_cast<const Bytef*>(frame), length - 4),
                             frame + length - 4);
    offset += length;
  }
  return bytes;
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
  {
    QFile file(dir.filePath("fuzz.box"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!bytes.isEmpty() && (bytes[0] & 1)) bytes = withChecksums(bytes.sliced(1));
    file.write(bytes);
  }
  try {
    exercise(dir.path());
  } catch (const meridale::BoxStoreError&) {
  }
  return 0;
}
