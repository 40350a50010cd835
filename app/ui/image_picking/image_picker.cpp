/*
 * Lets the user choose one existing file in an open-file dialog and hands its path to the awaiting
 * coroutine. The dialog opens without blocking; pick suspends until it finishes, and a cancelled
 * or empty selection becomes an empty optional. Files are narrowed by name pattern alone, so
 * checking the contents is left to the caller.
 */
#include "app/ui/image_picking/image_picker.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include "app/l10n/app_localizations.h"
#include "app/ui/kit/file_dialog.h"

namespace meridale {

QString FileDialogImagePicker::startFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // writableLocation may name a folder that was never created, hence the isDir test.
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

QCoro::Task<std::optional<QString>> FileDialogImagePicker::pick(QWidget* parent, QSize) {
  FileDialogTexts words;
  if (parent) {
    const AppLocalizations& texts = AppLocalizations::of(parent);
    words = {texts.entityUiPickImage(), {}, texts.commonCancelAction()};
  }
  QPointer<QFileDialog> dialog = newFileDialog(parent, QFileDialog::AcceptOpen, words);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setDirectory(startFolder());
  // Both cases: some desktop dialogs match patterns case-sensitively, and cameras write
  // upper-case extensions. The patterns alone, with no name, read alike in every language.
  dialog->setNameFilter(
      QStringLiteral("*.jpg *.jpeg *.png *.gif *.bmp *.JPG *.JPEG *.PNG *.GIF *.BMP"));
  dialog->open();
  const int code = co_await qCoro(dialog.data(), &QDialog::finished);
  // The event loop ran during the wait and may have destroyed the dialog, so the guarded pointer
  // is tested before it is read.
  if (!dialog) co_return std::nullopt;
  const QStringList files = dialog->selectedFiles();
  dialog->deleteLater();
  if (code != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
  co_return files.constFirst();
}

}  // namespace meridale
