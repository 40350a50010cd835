/*
 * Keeps the open boxes in a map under their lower-cased names and owns them. Opening a name for
 * the first time creates the folder, tries to limit it to its owner and builds the Box from three
 * paths; later calls return that same box. A folder that cannot be made private only causes a
 * warning, whereas one that cannot be created stops the opening.
 */
#include "platform/box_store/box_store.h"

#include <QDir>
#include <QStandardPaths>

#include "packages/tamsel/errors.h"
#include "packages/tamsel/owner_only.h"
#include "platform/box_store/box_store_error.h"
#include "platform/box_store/box_store_log.h"

namespace meridale {

namespace {

constexpr const char* kFolderName = "Meridale";
constexpr const char* kFolderNotPrivateMessage =
    "Box folder could not be made readable by its owner only.";

}  // namespace

BoxStore::BoxStore(QString folder) : m_folder(std::move(folder)) {}

BoxStore::~BoxStore() = default;

QString BoxStore::defaultFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
      .filePath(kFolderName);
}

QCoro::Task<Box*> BoxStore::openBox(QString name) {
  // Opening runs to its end before the task returns, so a second open of the same name always
  // finds the first one's box.
  co_return &openNow(name.toLower());
}

// Expects name in lower case, because it becomes the map key and the file stem, and box and
// isBoxOpen search for lower-cased names.
Box& BoxStore::openNow(const QString& name) {
  if (const auto it = m_boxes.find(name); it != m_boxes.end()) return *it->second;
  const QDir dir(m_folder);
  if (!dir.mkpath("."))
    throw BoxStoreError(QString("Cannot create the box folder %1 for box \"%2\"")
                            .arg(m_folder, name)
                            .toStdString());
  if (!makeOwnerOnlyFolder(m_folder))
    VellLogger::warning<BoxStore>(
        kFolderNotPrivateMessage,
        {.data = nlohmann::ordered_json{{"folder", m_folder.toStdString()}}});
  // The map gets its entry only after the constructor succeeds, so a box that throws stays
  // unopened and can be tried again.
  auto box = std::make_unique<Box>(name, dir.filePath(name + kDataExtension),
                                   dir.filePath(name + kCompactionExtension),
                                   dir.filePath(name + kLockExtension));
  return *m_boxes.emplace(name, std::move(box)).first->second;
}

Box& BoxStore::box(const QString& name) const {
  const auto it = m_boxes.find(name.toLower());
  if (it == m_boxes.end())
    throw BadStateError(QString("The box \"%1\" is not open.").arg(name).toStdString());
  return *it->second;
}

bool BoxStore::isBoxOpen(const QString& name) const { return m_boxes.contains(name.toLower()); }

}  // namespace meridale
