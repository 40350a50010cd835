#include "app/ui/kit/file_dialog.h"

#include <QAbstractButton>
#include <QDialogButtonBox>

namespace meridale {

QFileDialog* newFileDialog(QWidget* parent, QFileDialog::AcceptMode mode,
                           const FileDialogTexts& texts) {
  auto* dialog = new QFileDialog(parent ? parent->window() : nullptr);
  dialog->setAcceptMode(mode);
  if (!texts.title.isEmpty()) dialog->setWindowTitle(texts.title);
  if (!texts.accept.isEmpty()) dialog->setLabelText(QFileDialog::Accept, texts.accept);
  if (!texts.reject.isEmpty()) dialog->setLabelText(QFileDialog::Reject, texts.reject);
  // Only Qt's own dialog has these buttons; a desktop's dialog draws its own.
  if (auto* box = dialog->findChild<QDialogButtonBox*>())
    for (QAbstractButton* button : box->buttons()) button->setIcon(QIcon());
  dialog->setWindowModality(Qt::WindowModal);
  return dialog;
}

}  // namespace meridale
