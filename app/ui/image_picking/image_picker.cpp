#include "app/ui/image_picking/image_picker.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace meridale {

QCoro::Task<std::optional<QString>> FileDialogImagePicker::pick(QWidget* parent, QSize) {
  QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // Both cases: some desktop dialogs match patterns case-sensitively, and cameras write
  // upper-case extensions.
  dialog->setNameFilter(
      QStringLiteral("Images (*.jpg *.jpeg *.png *.gif *.bmp *.JPG *.JPEG *.PNG *.GIF *.BMP)"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  const int code = co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog) co_return std::nullopt;
  const QStringList files = dialog->selectedFiles();
  dialog->deleteLater();
  if (code != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
  co_return files.constFirst();
}

}  // namespace meridale
