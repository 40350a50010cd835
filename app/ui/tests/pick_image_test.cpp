/*
 * Runs pickImage() with a fake picker and checks which files it accepts, what it returns and which
 * dialog it shows. A test writes a file to a temporary folder and sets the picker's answer;
 * pickImage() then takes the path, decodes the file on a worker and either returns the picture or
 * opens a dialog. pickAndDismiss() carries one such round through and keeps the dialog's words for
 * the test. Dialogs follow the fixture's clock, while the decoding takes real time and has to be
 * waited for.
 */
#include "app/ui/image_picking/pick_image.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <functional>

#include "app/services/cloud_storage/tests/many_scans_jpeg.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/image_picking/image_picker.h"
#include "app/ui/tests/kit_sheet_fixture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

// Answers what the test says, or throws it.
class FakePicker : public ImagePicker {
 public:
  // Must be set before pick() is called, since calling an empty function throws. An exception
  // thrown here leaves through the task to whoever awaits it.
  std::function<std::optional<QString>()> answer;
  // Optional; runs before the answer is given, so a test can change the world while the picker is
  // open.
  std::function<void()> whilePicking;
  QCoro::Task<std::optional<QString>> pick(QWidget*, QSize maxSize) override {
    lastMaxSize = maxSize;
    if (whilePicking) whilePicking();
    co_return answer();
  }
  QSize lastMaxSize;
};

QByteArray encoded(QSize size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

struct PickImageTest : test::KitSheetFixture {
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    // The file is flushed and closed when this leaves scope, so its bytes are on disk before a
    // picker hands out the path.
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
  }
  // Picks `path` and, when a dialog comes, reads its title and presses its one action.
  std::optional<PickedImage> pickAndDismiss(const QString& path) {
    picker.answer = [path] { return std::optional<QString>(path); };
    auto task = pickImage(page, &picker);
    // The file is decoded on a worker: wait for its answer, then open the dialog.
    QTest::qWaitFor([&] { return task.isReady() || topEntry(); }, 10000);
    clock.advance(300);
    // Cleared on each round, so an empty title afterwards means that no dialog came.
    dialogTitle.clear();
    dialogText.clear();
    dialogActions = 0;
    if (ModalEntry* dialog = topEntry()) {
      dialogTitle = dialog->findChild<QLabel*>("title")->text();
      dialogText = dialog->findChild<QLabel*>("content")->text();
      dialogActions = dialog->findChildren<VellTextButton*>().size();
      // The dialog has to be closed before the task is run to its end, because nobody else would
      // dismiss it.
      dialog->close(true);
    }
    return test::runTask(std::move(task));
  }

  QTemporaryDir dir;
  FakePicker picker;
  QString dialogTitle;
  QString dialogText;
  qsizetype dialogActions = 0;
};

TEST_F(PickImageTest, AcceptsStillPicturesByNameAndContent) {
  // Both the name and the content have to pass. A PNG named .webp and a JPEG without an extension
  // fail on the name, text named .png fails on the content, and a JPEG named .png passes with the
  // type taken from its bytes.
  const struct {
    const char* name;
    QByteArray bytes;
    bool accepted;
    const char* mime;
  } cases[] = {
      {"photo.jpg", encoded({40, 30}, "JPEG"), true, "image/jpeg"},
      {"disguised.png", encoded({40, 30}, "JPEG"), true, "image/jpeg"},
      {"still.gif", encoded({8, 8}, "PNG"), true, "image/png"},
      {"plain.bmp", encoded({8, 8}, "BMP"), true, "image/bmp"},
      {"notes.png", "just some text, not a picture", false, ""},
      {"vector.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>", false, ""},
      {"modern.webp", encoded({8, 8}, "PNG"), false, ""},
      {"noextension", encoded({8, 8}, "JPEG"), false, ""},
      {"progressive.jpg", test::progressiveJpeg({64, 48}), true, "image/jpeg"},
      // Each scan is one more pass over every pixel: this one, 8000 pixels square, took minutes.
      {"many-scans.jpg", test::manyScansJpeg({64, 48}, 2000), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PickedImage> picked = pickAndDismiss(file(c.name, c.bytes));
    EXPECT_EQ(picked.has_value(), c.accepted);
    EXPECT_EQ(dialogTitle, c.accepted ? "" : "Error");
    // Says what is wrong and which kinds are taken.
    EXPECT_EQ(dialogText.contains("not a picture") && dialogText.contains("JPEG, PNG, GIF or BMP"),
              !c.accepted)
        << dialogText.toStdString();
    if (picked) {
      EXPECT_EQ(picked->mimeType, c.mime);
      EXPECT_EQ(picked->contents, c.bytes) << "small pictures pass unchanged";
    }
    // Gives a closed dialog time to leave, so the next case does not find it as its top entry.
    clock.advance(300);
  }
}

TEST_F(PickImageTest, DecodesLargePicturesWithinTheLimit) {
  const std::optional<PickedImage> picked =
      pickAndDismiss(file("big.jpg", encoded({4000, 3000}, "JPEG")));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picker.lastMaxSize, QSize(2048, 2048));
  // The longer side shrinks from 4000 to 2048, a factor of 0.512, and 3000 * 0.512 = 1536 keeps
  // the proportions. The fake picker ignores the size it is given, so the scaling seen here is
  // done by pickImage().
  EXPECT_EQ(QImage::fromData(picked->contents).size(), QSize(2048, 1536));
  EXPECT_EQ(picked->mimeType, "image/jpeg");
}

// The window goes on while a large file is decoded.
TEST_F(PickImageTest, DecodesOffTheCallersThread) {
  const QString path = file("big.jpg", encoded({4000, 3000}, "JPEG"));
  picker.answer = [path] { return std::optional<QString>(path); };
  auto task = pickImage(page, &picker);
  // The fake picker answers without waiting, so a task still pending here can be waiting only for
  // the decoding.
  EXPECT_FALSE(task.isReady()) << "decoded before the window could go on";
  const std::optional<PickedImage> picked = test::runTask(std::move(task));
  EXPECT_TRUE(picked);
}

TEST_F(PickImageTest, CancelAndClosedCallerShowNoDialog) {
  // An empty answer stands for a cancelled pick, which is not an error.
  picker.answer = [] { return std::optional<QString>(); };
  EXPECT_FALSE(test::runTask(pickImage(page, &picker)));
  EXPECT_TRUE(entries().isEmpty());

  auto* caller = new QWidget(page);
  caller->show();
  // A text file would normally bring up the error dialog, so the empty entry list shows that the
  // deleted caller was noticed.
  picker.answer = [this] { return std::optional<QString>(file("x.txt", "text")); };
  picker.whilePicking = [caller] { delete caller; };
  EXPECT_FALSE(test::runTask(pickImage(caller, &picker)));
  EXPECT_TRUE(entries().isEmpty());
}

TEST_F(PickImageTest, DeniedAccessShowsThePermissionDialogWithDismissOnly) {
  // The return type is spelled out because a body that only throws would be deduced as void and
  // not fit the function's signature.
  picker.answer = []() -> std::optional<QString> {
    throw ImagePickerError("photo_access_denied", "no access");
  };
  auto task = pickImage(page, &picker);
  clock.advance(300);
  ModalEntry* dialog = topEntry();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "Permission denied");
  const auto actions = dialog->findChildren<VellTextButton*>();
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0]->findChild<QLabel*>()->text(), "Dismiss");
  // The click goes to the label, which passes it on to the button around it.
  QTest::mouseClick(actions[0]->findChild<QLabel*>(), Qt::LeftButton);
  EXPECT_FALSE(test::runTask(std::move(task)));
}

}  // namespace
}  // namespace meridale
