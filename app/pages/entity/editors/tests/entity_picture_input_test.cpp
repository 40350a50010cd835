/*
 * Tests how a picture reaches an entity by drop, paste, picker or direct upload, and what is left
 * behind when that fails. Each test opens an EntityPictureInput in add or edit mode on a shared
 * control, feeds it a picture and lets the queued work run. The results are read from the fakes,
 * which record uploads, saves, removals and statistics, and from the entity, the control and the
 * snack bar. As the fakes live for a whole test, loops over several cases clear the recorded
 * uploads before each one.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QMenu>
#include <QSignalSpy>

#include "app/pages/entity/editors/entity_picture_control.h"
#include "app/pages/entity/editors/entity_picture_input.h"
#include "app/pages/entity/editors/tests/editors_fixture.h"
#include "app/pages/entity/editors/tests/picture_fakes.h"
#include "app/services/cloud_storage/tests/many_scans_jpeg.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {
namespace {

using namespace editors_test;

// The account id in the middle is u1, the user the base fixture signs in.
constexpr const char* kFolder = "profilePictures/u1/entities";

class EntityPictureInputTest : public EditorsTest {
 protected:
  EntityPictureInputTest() : EditorsTest({}, {person("e1", "Eve")}) {
    control = new EntityPictureControl(page);
    control->move(0, 0);
    // The base constructor has already shown the window, and Qt does not show a child added to a
    // visible parent by itself.
    control->show();
  }

  // The new input is built first, then the old one is destroyed, and only then is the control
  // attached. A reference from an earlier call is therefore invalid after the next one.
  EntityPictureInput& open(PictureInputMode mode, Entity entity) {
    input = std::make_unique<EntityPictureInput>(
        EntityPictureInput::Options{.mode = mode,
                                    .entity = std::move(entity),
                                    .page = page,
                                    .services = fakes.services(store.get())});
    input->attach(control);
    return *input;
  }
  // Starts from the stored e1, which has no picture. Saves go to the fakes, so a later call in the
  // same test starts from the same state.
  EntityPictureInput& openEdit() { return open(PictureInputMode::edit, store->entities().front()); }

  // Lets the next frame come and the upload after it run.
  static void settle() {
    // One round may finish a decode whose continuation queues more work, so a single pass would
    // not reach the upload.
    for (int i = 0; i < 5; ++i) processEvents();
  }

  // Calls the input directly and waits for its task, where dropOnControl goes through the
  // control's event handling.
  void drop(const QMimeData& data) {
    runTask(input->onPerformDrop(data));
    settle();
  }

  // Sends a drag of `data` over the control; whether the control took it.
  bool dragOver(const QMimeData& data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    QDragEnterEvent enter(QPoint(10, 10), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &enter);
    return enter.isAccepted();
  }

  void dropOnControl(const QMimeData& data) {
    QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                     Qt::NoModifier);
    // There is no task to wait for here: the event only starts the work, and settle lets it
    // finish.
    QCoreApplication::sendEvent(control, &event);
    settle();
  }

  // Declared before the input so that it outlives it: members go in reverse order, and the input's
  // services come from these fakes. The control belongs to the page, which is destroyed later with
  // the base fixture's window.
  PictureFakes fakes;
  EntityPictureControl* control;
  std::unique_ptr<EntityPictureInput> input;
};

TEST_F(EntityPictureInputTest, PicturesAreHandedOverUnderTheEntitysName) {
  const QByteArray jpeg = encodedImage("JPEG");
  const QByteArray png = encodedImage("PNG");
  const struct {
    const char* title;
    // Called only when its case runs, because the data is handed over to the clipboard or dropped
    // once and cannot be shared between cases.
    std::function<std::unique_ptr<QMimeData>()> data;
    bool paste;
    QString fileName;
    QByteArray bytes;
  } cases[] = {
      {"a dropped file",
       [&] {
         return fakes.files({{"a.jpg", jpeg}});
       },
       false, "entity_custom_e1.jpg", jpeg},
      {"an upper-case extension",
       [&] {
         return fakes.files({{"A.PNG", png}});
       },
       false, "entity_custom_e1.png", png},
      {"a clipboard with JPEG and PNG",
       [&] {
         // PNG is set first, yet the JPEG bytes are expected, so the order of the formats does not
         // decide. The name still ends in .png, as there is no file name to take an extension
         // from.
         auto data = std::make_unique<QMimeData>();
         data->setData("image/png", png);
         data->setData("image/jpeg", jpeg);
         return data;
       },
       true, "entity_custom_e1.png", jpeg},
      {"a dropped item without a file",
       [&] {
         auto data = std::make_unique<QMimeData>();
         // Both formats carry the same bytes, so this case fixes the .png name and not which of
         // the two is read.
         data->setData("image/gif", encodedImage("BMP"));
         data->setData("image/bmp", encodedImage("BMP"));
         return data;
       },
       false, "entity_custom_e1.png", encodedImage("BMP")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fakes.uploads.clear();
    openEdit();
    std::unique_ptr<QMimeData> data = c.data();
    if (c.paste) {
      fakes.clipboard = std::move(data);
      runTask(input->onPasteFromClipboard());
      settle();
    } else {
      ASSERT_TRUE(input->allowDropSession(*data, Qt::CopyAction));
      drop(*data);
    }
    ASSERT_EQ(fakes.uploads.size(), 1u);
    EXPECT_EQ(fakes.uploads[0].fileName, c.fileName);
    EXPECT_EQ(fakes.uploads[0].bytes, c.bytes);
    EXPECT_EQ(fakes.uploads[0].folder, kFolder);
    EXPECT_EQ(fakes.uploads[0].uploader, "u1");
    EXPECT_EQ(input->entity().photoUrl(), "https://files.test/" + c.fileName.toStdString());
  }
}

TEST_F(EntityPictureInputTest, OnlyOnePictureItemThatMayBeCopiedIsTaken) {
  openEdit();
  QSignalSpy highlights(input.get(), &EntityPictureInput::draggingChanged);
  const QByteArray png = encodedImage("PNG");
  auto text = std::make_unique<QMimeData>();
  text->setText("a picture");
  const struct {
    const char* title;
    std::unique_ptr<QMimeData> data;
    Qt::DropActions actions;
  } refused[] = {
      {"two files", fakes.files({{"a.png", png}, {"b.png", png}}), Qt::CopyAction},
      {"text", std::move(text), Qt::CopyAction},
      {"a file that is no picture", fakes.files({{"notes.txt", "hello"}}), Qt::CopyAction},
      {"a move only", fakes.files({{"a.png", png}}), Qt::MoveAction},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.title);
    EXPECT_FALSE(input->allowDropSession(*c.data, c.actions));
    EXPECT_FALSE(dragOver(*c.data, c.actions));
    // This event offers copying in every case, so the move-only picture must stay out even though
    // the drop itself would allow a copy.
    dropOnControl(*c.data);
  }
  EXPECT_EQ(highlights.count(), 0);
  EXPECT_FALSE(control->isHighlighted());
  EXPECT_TRUE(fakes.uploads.empty());

  // An accepted drag shows the cover until it leaves or drops.
  const auto picture = fakes.files({{"a.png", png}});
  EXPECT_TRUE(dragOver(*picture));
  EXPECT_TRUE(control->isHighlighted());
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(control, &leave);
  EXPECT_FALSE(control->isHighlighted());
  EXPECT_TRUE(dragOver(*picture));
  dropOnControl(*picture);
  EXPECT_FALSE(control->isHighlighted());
  EXPECT_EQ(fakes.uploads.size(), 1u);
  // Two drags give four changes: on and off with the leave, then on and off with the drop. The
  // refused drags added none.
  EXPECT_EQ(highlights.count(), 4);
}

TEST_F(EntityPictureInputTest, AFailedUploadShowsTheErrorAndChangesNothing) {
  const struct {
    const char* title;
    QString name;
    QByteArray bytes;
    bool cancel;
    // How many uploads reach the store: 0 where the bytes or the extension are refused beforehand,
    // 1 where the uploader ran but gave no address.
    std::size_t uploads;
  } cases[] = {
      {"bytes that are no picture", "a.png", "not a picture", false, 0},
      {"a JPEG of thousands of scans", "a.jpg", test::manyScansJpeg({64, 48}, 2000), false, 0},
      {"an extension the store takes no format from", "a.tiff", encodedImage("PNG"), false, 0},
      {"no extension", "picture", encodedImage("PNG"), false, 0},
      {"an upload without an address", "a.png", encodedImage("PNG"), true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fakes.uploads.clear();
    fakes.cancelUpload = c.cancel;
    EntityPictureInput& picture = openEdit();
    // Skips the checks a drop goes through, so names such as "a.tiff" and "picture" get as far as
    // the upload code.
    runTask(picture.uploadAvatar(RetrievedFile{c.name, c.bytes}));
    EXPECT_EQ(fakes.uploads.size(), c.uploads);
    EXPECT_EQ(snackBarText(), "Failed to upload image. Please try again.");
    EXPECT_FALSE(picture.entity().photoUrl());
    EXPECT_EQ(picture.selectedPhotoSource(), PhotoSource::icon);
    EXPECT_EQ(fakes.statistics, 0);
    EXPECT_TRUE(logged("Failed to upload entity photo"));
  }
  EXPECT_FALSE(store->entities().front().photoUrl());
}

// A large picture takes a while to decode: the window goes on meanwhile.
TEST_F(EntityPictureInputTest, ThePictureIsCheckedOffTheWindowsThread) {
  QImage large(4000, 3000, QImage::Format_RGB32);
  large.fill(Qt::darkCyan);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  large.save(&buffer, "JPEG");
  auto task = uploadEntityPicture(fakes.services(store.get()), page, store->entities().front(),
                                  jpeg, ".jpg");
  // QCoro runs a task at once up to its first suspension, so one that did everything on this
  // thread would already be ready here.
  EXPECT_FALSE(task.isReady()) << "checked before the window could go on";
  // True means that the optional holds a stored picture; a cancelled upload would give none.
  EXPECT_TRUE(runTask(std::move(task)));
  EXPECT_EQ(fakes.uploads.size(), 1u);
}

TEST_F(EntityPictureInputTest, AnEmptyClipboardSaysSo) {
  openEdit();
  // Text instead of nothing at all: the message depends on there being no picture, not on the
  // clipboard being bare.
  fakes.clipboard->setText("just text");
  runTask(input->onPasteFromClipboard());
  settle();
  EXPECT_EQ(snackBarText(), "No image found in the clipboard.");
  EXPECT_TRUE(fakes.uploads.empty());
}

TEST_F(EntityPictureInputTest, TheAddPageKeepsThePictureOnItsCopyAndCanDiscardIt) {
  EntityPictureInput& picture = open(PictureInputMode::add, person("new1"));
  QSignalSpy changed(&picture, &EntityPictureInput::entityChanged);
  // The picker answers with this path, so the file has to be in place before onPickImage runs.
  fakes.picker.path = fakes.dir.path() + "/b.png";
  fakes.files({{"b.png", encodedImage("PNG")}});
  runTask(picture.onPickImage());
  ASSERT_EQ(fakes.uploads.size(), 1u);
  EXPECT_EQ(fakes.uploads[0].fileName, "entity_custom_new1.png");
  EXPECT_EQ(picture.entity().photoUrl(), "https://files.test/entity_custom_new1.png");
  EXPECT_EQ(picture.selectedPhotoSource(), PhotoSource::custom);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(control->look().pictureUrl, "https://files.test/entity_custom_new1.png");
  // Nothing is stored until the page saves; the statistic is recorded all the same.
  EXPECT_EQ(store->entities().size(), 1u);
  EXPECT_EQ(fakes.statistics, 1);

  const std::vector<std::string> stored{"profilePictures/u1/entities/entity_custom_new1.png"};
  // These are storage paths, not download addresses, because removal works by path. After
  // discarding, the list is empty and nothing is left to remove twice.
  EXPECT_EQ(picture.uploads(), stored);
  runTask(picture.discardUploads());
  EXPECT_EQ(fakes.removed, stored);
  EXPECT_TRUE(picture.uploads().empty());
}

TEST_F(EntityPictureInputTest, TheEditPageStoresAtOnceAndARefusalKeepsTheOldPicture) {
  EntityPictureInput& picture = openEdit();
  // The bytes are PNG while the name says gif: the extension follows the name, so the address ends
  // in .gif.
  runTask(picture.uploadAvatar(RetrievedFile{"c.gif", encodedImage("PNG")}));
  ASSERT_EQ(fakes.saved.size(), 1u);
  EXPECT_EQ(fakes.saved[0].photoUrl(), "https://files.test/entity_custom_e1.gif");
  EXPECT_EQ(fakes.saved[0].photoSource(), PhotoSource::custom);
  EXPECT_EQ(picture.entity(), fakes.saved[0]);
  EXPECT_EQ(fakes.statistics, 1);
  // Once the entity is saved with the picture, the upload is no longer one to discard.
  EXPECT_TRUE(picture.uploads().empty());

  fakes.refuseSave = true;
  fakes.statistics = 0;
  EntityPictureInput& refused = openEdit();
  // A copy, so that it keeps the state from before the upload for the comparison below.
  const Entity before = refused.entity();
  runTask(refused.uploadAvatar(RetrievedFile{"d.png", encodedImage("PNG")}));
  EXPECT_EQ(snackBarText(), "Unable to save changes. Please try again later!");
  EXPECT_EQ(refused.entity(), before);
  // The same control showed the first half's picture, so this also checks that neither that one
  // nor the refused one remains.
  EXPECT_EQ(control->look().pictureUrl, std::nullopt);
  EXPECT_EQ(fakes.statistics, 0);
}

TEST_F(EntityPictureInputTest, TheControlShowsTheFlavoursAndTheDragCover) {
  openEdit();
  QMenu* menu = control->createContextMenu();
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Paste");
  EXPECT_EQ(menu->actions()[1]->text(), "Upload");
  EXPECT_EQ(menu->palette().color(QPalette::Window),
            ThemeProvider::colorSchemeOf(control).surfaceContainerHigh)
      << "the menu wears the page's scheme, not the style's";
  // The picture arrives after the menu was built, so Paste has to read the clipboard when it is
  // triggered.
  fakes.clipboard->setData("image/png", encodedImage("PNG"));
  menu->actions()[0]->trigger();
  settle();
  EXPECT_EQ(fakes.uploads.size(), 1u);
  EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);

  // Leaves out the picture address, so the circle is drawn from colour and icon and its pixels can
  // be predicted after the paste above.
  control->setLook({.colorKey = "basil", .iconKey = "travel"});
  const QImage plain = control->grab().toImage();
  const auto files = fakes.files({{"a.png", encodedImage("PNG")}});
  // No leave or drop follows, so the cover is still up when the second image is grabbed.
  dragOver(*files);
  const QImage covered = control->grab().toImage();
  test::saveScreenshot(plain, "entity_picture_control");
  test::saveScreenshot(covered, "entity_picture_control_drag");
  // The top of the circle is the light shade, the bottom the colour, the cover nearly black.
  const QPoint top(24, 4), bottom(24, 44);
  EXPECT_GT(qGray(plain.pixel(top)), qGray(plain.pixel(bottom)));
  // Compares hue alone, as shading changes the lightness: the expected colour has hue 122, so 112
  // to 132 passes.
  EXPECT_NEAR(QColor(plain.pixel(bottom)).hue(), QColor(0x4CAF50).hue(), 10);
  EXPECT_LT(qGray(covered.pixel(bottom)), 50);
}

}  // namespace
}  // namespace meridale
