#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <map>
#include <memory>

#include "meridale_export.h"
#include "platform/box_store/box.h"

namespace meridale {

/// The local box store: opens named boxes in one folder and keeps them open until it is destroyed.
/// A box named N keeps its entries in N.box, compacts through N.boxc and is locked by N.lock.
class MERIDALE_EXPORT BoxStore {
 public:
  static constexpr const char* kDataExtension = ".box";
  static constexpr const char* kCompactionExtension = ".boxc";
  static constexpr const char* kLockExtension = ".lock";

  /// A store whose boxes live in folder; the folder is created when the first box is opened.
  explicit BoxStore(QString folder = defaultFolder());
  ~BoxStore();

  BoxStore(const BoxStore&) = delete;
  BoxStore& operator=(const BoxStore&) = delete;

  /// The folder "Meridale" inside the user's documents folder.
  static QString defaultFolder();

  /// The folder of the boxes.
  QString folder() const { return m_folder; }

  /// Opens the box name (lower-cased), creating its files when missing, and returns it; an open
  /// box is returned as it is. Throws BoxStoreError when the files cannot be created or another
  /// process holds the box's lock.
  QCoro::Task<Box*> openBox(QString name);

  /// The open box name. Throws BadStateError when it is not open.
  Box& box(const QString& name) const;

  /// Whether the box name is open.
  bool isBoxOpen(const QString& name) const;

 private:
  Box& openNow(const QString& name);

  QString m_folder;
  std::map<QString, std::unique_ptr<Box>> m_boxes;
};

}  // namespace meridale
