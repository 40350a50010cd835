/*
 * Checks which folder the picture dialog starts in, with the home and config variables of the
 * process pointed at a temporary folder so that the machine's own folders play no part.
 */
#include "app/ui/image_picking/image_picker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace meridale {
namespace {

// The environment of a session with its own home and no user-dirs file.
class ImagePickerFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    m_home = qgetenv("HOME");
    m_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", m_folder.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_folder.path() + "/.config").toLocal8Bit());
  }
  void TearDown() override {
    qputenv("HOME", m_home);
    qputenv("XDG_CONFIG_HOME", m_config);
  }

  QTemporaryDir m_folder;
  QByteArray m_home;
  QByteArray m_config;
};

TEST_F(ImagePickerFolderTest, OpensInPicturesElseHomeNeverTheWorkingFolder) {
  EXPECT_EQ(FileDialogImagePicker::startFolder(), m_folder.path()) << "no Pictures yet";
  // The folder is looked up at each call, so creating Pictures now changes the next answer.
  ASSERT_TRUE(QDir(m_folder.path()).mkdir("Pictures"));
  EXPECT_EQ(FileDialogImagePicker::startFolder(), m_folder.path() + "/Pictures");
  EXPECT_NE(FileDialogImagePicker::startFolder(), QDir::currentPath());
}

}  // namespace
}  // namespace meridale
