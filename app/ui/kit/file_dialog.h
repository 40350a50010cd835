#pragma once

#include <QFileDialog>
#include <QString>

namespace meridale {

/// What a file dialog says, in the app's own words; an empty one leaves Qt's own.
struct FileDialogTexts {
  QString title;
  QString accept;
  QString reject;
};

/// A file dialog over `parent`'s window in the app's words, for desktops that give no dialog of
/// their own. Qt's translations put mnemonics inside Arabic words, splitting their letters, and
/// its icons beside a button's text leave a right-to-left label cut short, so the buttons show
/// text only.
QFileDialog* newFileDialog(QWidget* parent, QFileDialog::AcceptMode mode,
                           const FileDialogTexts& texts);

}  // namespace meridale
