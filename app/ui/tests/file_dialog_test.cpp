/*
 * Builds file dialogs through newFileDialog and checks the wording that reaches the user: the
 * title, the accept mode and the texts of the button box. One test passes its own words and the
 * other passes none, where Qt's own texts must remain.
 */
#include "app/ui/kit/file_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <memory>

namespace meridale {
namespace {

QStringList buttonTexts(QFileDialog& dialog) {
  QStringList texts;
  for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
    texts << button->text();
  // Button order in the box depends on the platform, so sorting by code point gives a fixed order
  // to compare with.
  texts.sort();
  return texts;
}

TEST(FileDialogTest, SpeaksTheAppsWordsWithTextOnlyButtons) {
  std::unique_ptr<QFileDialog> dialog(
      newFileDialog(nullptr, QFileDialog::AcceptSave, {"حفظ الصورة باسم…", "حفظ", "إلغاء"}));
  EXPECT_EQ(dialog->windowTitle(), "حفظ الصورة باسم…");
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(buttonTexts(*dialog), (QStringList{"إلغاء", "حفظ"}));
  // An icon beside a right-to-left label cut it short.
  for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
    EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
}

TEST(FileDialogTest, WordsLeftEmptyKeepQtsOwn) {
  std::unique_ptr<QFileDialog> dialog(newFileDialog(nullptr, QFileDialog::AcceptOpen, {}));
  const QStringList texts = buttonTexts(*dialog);
  ASSERT_EQ(texts.size(), 2);
  for (const QString& text : texts) EXPECT_FALSE(text.isEmpty());
}

}  // namespace
}  // namespace meridale
