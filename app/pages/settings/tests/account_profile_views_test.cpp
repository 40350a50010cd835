/*
 * Exercises the avatar, the display name field and the verification banner inside a shown account
 * page, following each action through to the stored entity and picture files. Pictures arrive as
 * drag events, clipboard data or direct calls, pass through the fixture's upload service and end
 * as a file plus a photo URL on the user. Since uploads and writes finish later, tests wait for
 * the stored value and for the widget to be idle before they go on. A second document store on the
 * same database plays another device, and the fixture's clock and lifecycle drive fades and
 * returns to the app.
 */
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "app/pages/settings/tests/account_page_fixture.h"
#include "app/ui/auth/email_verification_banner.h"
#include "app/ui/auth/vell_user_avatar.h"
#include "app/ui/auth/vell_user_display_name.h"
#include "app/ui/elements/vell_loading_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/settings_tiles/vell_icon_loading_button.h"
#include "app/ui/tests/screenshot.h"

namespace meridale::account_test {
namespace {

struct ProfileViewsTest : AccountPageTest {
  VellUserAvatar* avatar() const { return screen()->avatar(); }

  // Sends a drag with `data` over the avatar, then drops it unless asked not to.
  bool dragOnto(const QMimeData& data, bool drop = true) {
    // The events keep only a pointer to the data, which has to outlive this call. A temporary such
    // as *filesDrag(...) does, as it lives until the end of the calling expression.
    const QPoint centre = avatar()->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(avatar(), &enter);
    // A refused drag never gets a drop, as on a real desktop. With `drop` false the avatar is left
    // in its drag-over state for the caller to inspect.
    if (!enter.isAccepted() || !drop) return enter.isAccepted();
    QDropEvent dropped(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(avatar(), &dropped);
    return true;
  }
  // Being idle is not enough, since the avatar is also idle before an upload starts; the URL has
  // to be there as well. For the same reason this only tells something when no picture was set
  // before.
  bool uploaded() {
    return until([&] { return !avatar()->isUploading() && avatar()->photoUrl().has_value(); });
  }
  // Reads the store and not the avatar, so it shows what was saved. A missing user and a user
  // without a picture both give nullopt.
  std::optional<std::string> storedPhotoUrl() {
    const auto user = store().user();
    return user ? user->photoUrl() : std::nullopt;
  }
};

TEST_F(ProfileViewsTest, PicturesAreStoredUnderTheUsersFolderByTheirFormat) {
  const std::string uid = signIn("ana@example.org");
  showPage();
  // For a uid of "abc" this is "profilePictures/abc/user_abc", to which each case adds the
  // extension it expects.
  const QString stored = QString::fromStdString("profilePictures/" + uid + "/user_" + uid);
  struct Case {
    const char* what;
    std::function<void()> give;
    QString path;
  };
  // Upper and lower case extensions must both end as ".jpeg". The pasted picture has no file name
  // to take a format from and is expected as ".png", although its clipboard data is JPEG.
  const std::vector<Case> cases = {
      {"dropped x.jpg", [&] { dragOnto(*filesDrag({pictureFile("x.jpg", "JPEG")})); },
       stored + ".jpeg"},
      {"dropped x.JPG", [&] { dragOnto(*filesDrag({pictureFile("x.JPG", "JPEG")})); },
       stored + ".jpeg"},
      {"pasted without a name",
       [&] {
         clipboard.data = std::make_unique<QMimeData>();
         clipboard.data->setData("image/jpeg", pictureBytes("JPEG"));
         startDetached(avatar()->onPasteFromClipboard());
       },
       stored + ".png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from no picture. The first two expect the same path, so a file or URL left
    // by the first would satisfy the second one's waits before its upload had done anything.
    runTask(store().updateUser(store().user()->copyWithPhotoUrl(), true));
    for (const QString& path : storedPictures()) QFile::remove(dir.path() + "/files/" + path);
    c.give();
    ASSERT_TRUE(until([&] { return storedPictures() == QStringList{c.path}; }));
    // The file appears before the work is over: the URL must also reach the entity and the avatar
    // become idle, or the next case would start in the middle of this one.
    ASSERT_TRUE(until([&] { return storedPhotoUrl().has_value() && !avatar()->isUploading(); }));
    // The content type has to agree with the extension in the path, so the pasted JPEG is expected
    // as image/png.
    EXPECT_EQ(runTask(files->metadata(c.path.toStdString())).contentType,
              c.path.endsWith(".png") ? "image/png" : "image/jpeg");
    EXPECT_EQ(store().user()->photoSource(), PhotoSource::custom);
    EXPECT_FALSE(alert()) << "no failure dialog";
    settle();
  }
}

TEST_F(ProfileViewsTest, TwoDroppedFilesAreRefused) {
  signIn("ana@example.org");
  showPage();
  const auto two = filesDrag({pictureFile("a.png", "PNG"), pictureFile("b.png", "PNG")});
  // Asks the rule directly first, then sends a real drag event, so that both the decision and its
  // use by the widget are covered.
  EXPECT_FALSE(avatar()->allowDropSession(*two, Qt::CopyAction));
  EXPECT_FALSE(dragOnto(*two, false));
  EXPECT_FALSE(avatar()->isDragOver());
  const auto one = filesDrag({pictureFile("a.png", "PNG")});
  // The same single file is refused when the source offers only a move, so the refusal comes from
  // the action and not from the file.
  EXPECT_FALSE(avatar()->allowDropSession(*one, Qt::MoveAction)) << "copying must be allowed";
  EXPECT_TRUE(dragOnto(*one, false));
  EXPECT_TRUE(avatar()->isDragOver());
}

TEST_F(ProfileViewsTest, ANewPictureReachesASecondDevice) {
  const std::string uid = signIn("ana@example.org");
  // Shares the server database but has its own client path, so a change can reach it only by way
  // of the server side, as on a separate device.
  EmbeddedDocumentStore other({.databasePath = cloud.databasePath(),
                               .currentUid = [uid] { return std::optional(uid); },
                               .clientDatabasePath = dir.path() + "/second-device"});
  std::optional<std::string> seen;
  ListenerRegistration listening = other.listen(
      "entities", uid,
      [&](const DocumentSnapshot& snapshot) {
        // Snapshots that arrive before the upload carry no string here and leave `seen` empty, so
        // the wait below ends only with a real URL.
        if (snapshot.exists && snapshot.data.value("photoUrl", Json()).is_string())
          seen = snapshot.data["photoUrl"].get<std::string>();
      },
      [](const DocumentStoreError&) {});
  showPage();
  dragOnto(*filesDrag({pictureFile("x.png", "PNG")}));
  ASSERT_TRUE(uploaded());
  ASSERT_TRUE(until([&] { return seen.has_value(); }));
  // The second device, the first device's store and the avatar must all hold the same URL.
  EXPECT_EQ(seen, storedPhotoUrl());
  EXPECT_EQ(QString::fromStdString(*seen), *avatar()->photoUrl());
}

TEST_F(ProfileViewsTest, RemoveDeletesExactlyTheUsersPicture) {
  const std::string uid = signIn("ana@example.org");
  showPage();
  dragOnto(*filesDrag({pictureFile("x.png", "PNG")}));
  ASSERT_TRUE(uploaded());
  // Another picture of the user's stays.
  const std::string other = "profilePictures/" + uid + "/entities/entity_custom_a.png";
  // Stored only after the avatar's upload is complete, so a count of two means that both files are
  // there. It lies in a subfolder of the same user, which a removal by folder would wrongly take
  // along.
  auto storing = files->putData(other, pictureBytes("PNG"), {.contentType = "image/png"});
  ASSERT_TRUE(until([&] { return storedPictures().size() == 2; }));

  // The caller owns the menu. It is built for the state at this moment, which is why a new one is
  // made after the removal.
  std::unique_ptr<QMenu> menu(avatar()->createContextMenu());
  ASSERT_TRUE(menu);
  QStringList entries;
  for (QAction* action : menu->actions())
    entries.append(action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(entries, QStringList({"Paste", "Change", "-", "Remove"}));
  // The last entry is Remove, as the list above has just confirmed.
  menu->actions().back()->trigger();
  ASSERT_TRUE(until([&] { return !storedPhotoUrl() && !avatar()->isUploading(); }));
  EXPECT_EQ(storedPictures(), QStringList{QString::fromStdString(other)});
  EXPECT_FALSE(avatar()->photoUrl());
  EXPECT_EQ(store().user()->photoSource(), PhotoSource::icon);
  EXPECT_FALSE(alert());

  std::unique_ptr<QMenu> bare(avatar()->createContextMenu());
  EXPECT_FALSE(bare->actions().back()->isEnabled()) << "nothing left to remove";
}

TEST_F(ProfileViewsTest, APictureWhoseObjectIsGoneStillClears) {
  signIn("ana@example.org");
  showPage();
  dragOnto(*filesDrag({pictureFile("x.png", "PNG")}));
  ASSERT_TRUE(uploaded());
  // Deletes the file behind the service's back while the entity still points to it. Removing the
  // photo must clear the URL all the same and not report the missing object.
  for (const QString& path : storedPictures()) QFile::remove(dir.path() + "/files/" + path);
  runTask(avatar()->removePhoto());
  EXPECT_FALSE(storedPhotoUrl());
  EXPECT_FALSE(alert());
}

TEST_F(ProfileViewsTest, AFailedUploadSaysSoAndACancelledOneDoesNot) {
  signIn("ana@example.org");
  showPage();
  // An extension the upload takes no format from.
  startDetached(avatar()->uploadAvatar(RetrievedFile{"x.tiff", pictureBytes("PNG")}));
  // The upload was started detached because it stays pending until its dialog is closed; waiting
  // for it here would block before closeAlert() could run.
  ASSERT_TRUE(until([&] { return alert() != nullptr; }));
  EXPECT_TRUE(log.contains("Failed to upload user avatar"));
  EXPECT_TRUE(avatar()->isUploading()) << "until the dialog closes";
  closeAlert();
  ASSERT_TRUE(until([&] { return !avatar()->isUploading(); }));
  settle();

  // A cancel in the progress sheet is the user's choice: nothing to report.
  ProfileServices cancelling = profileServices();
  // An upload that returns nullopt stands for the cancel, in contrast to the failure above, which
  // raises the alert.
  cancelling.upload = [](QPointer<QWidget>, QByteArray, QString, QString,
                         QString) -> QCoro::Task<std::optional<QString>> {
    co_return std::nullopt;
  };
  // A separate avatar is needed to use the replaced upload. The screen is its parent and deletes
  // it.
  auto* lone = new VellUserAvatar(cancelling, 120, Qt::gray, screen());
  lone->show();
  runTask(lone->uploadAvatar(RetrievedFile{"x.png", pictureBytes("PNG")}));
  settle();
  EXPECT_FALSE(alert());
  EXPECT_FALSE(lone->isUploading());
  EXPECT_FALSE(storedPhotoUrl());
}

TEST_F(ProfileViewsTest, SavingTheNameWritesOnlyAChangeAsTyped) {
  signIn("ana@example.org");
  showPage();
  VellUserDisplayName* name = screen()->displayName();
  EXPECT_EQ(name->edit()->text(), "Ana");
  EXPECT_FALSE(name->saveControl()->isEnabled());

  // Return is pressed although the save control is disabled, so the key path needs its own guard
  // against saving an unchanged name.
  QTest::keyClick(name->edit(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(writes().empty()) << "an unchanged field writes nothing";

  // Only a blank name is special: three spaces are stored as no name at all, while "  Ann " keeps
  // its spaces, since nothing else is trimmed.
  struct Case {
    QString typed;
    std::optional<std::string> stored;
  };
  for (const Case& c : std::vector<Case>{{"   ", std::nullopt}, {"  Ann ", "  Ann "}}) {
    name->edit()->setText(c.typed);
    EXPECT_TRUE(name->saveControl()->isEnabled());
    QTest::keyClick(name->edit(), Qt::Key_Return);
    // Waits for the stored name and for the end of loading, so the next case does not type into a
    // field that is still saving.
    ASSERT_TRUE(until([&] { return store().user()->name() == c.stored && !name->isLoading(); }));
    settle();
    EXPECT_EQ(name->edit()->text(), c.stored ? QString::fromStdString(*c.stored) : QString());
  }
}

TEST_F(ProfileViewsTest, TheSaveControlFadesWithTheDifference) {
  signIn("ana@example.org");
  showPage();
  VellUserDisplayName* name = screen()->displayName();
  name->edit()->setText("Anna");
  // Half the fade time gives a value strictly between 0 and 1. The full time added next makes one
  // and a half, and the opacity must stop at 1.
  clock.advance(VellUserDisplayName::kFadeMs / 2);
  EXPECT_GT(name->saveControlOpacity(), 0);
  EXPECT_LT(name->saveControlOpacity(), 1);
  clock.advance(VellUserDisplayName::kFadeMs);
  EXPECT_EQ(name->saveControlOpacity(), 1);
  name->edit()->setText("Ana");
  // The control is disabled as soon as the text matches the saved name again, while the opacity
  // still has to fade out.
  EXPECT_FALSE(name->saveControl()->isEnabled());
  clock.advance(VellUserDisplayName::kFadeMs + 1);
  EXPECT_EQ(name->saveControlOpacity(), 0);
}

TEST_F(ProfileViewsTest, AChangeFromAnotherDeviceResetsTheFieldWhileTyping) {
  const std::string uid = signIn("ana@example.org");
  showPage();
  VellUserDisplayName* name = screen()->displayName();
  name->edit()->setText("Half typed");
  EmbeddedDocumentStore other({.databasePath = cloud.databasePath(),
                               .currentUid = [uid] { return std::optional(uid); },
                               .clientDatabasePath = dir.path() + "/second-device"});
  const QString longName = "Beatrix Featherstonehaugh-Whittingham of Lower Slaughter";
  // Written through the second store, so the field learns of it as a remote change. The stored
  // name wins over the unsaved text, and the field leaves its editing state.
  runTask(other.set("entities", uid, ownEntity(uid, longName.toStdString()).toJson(), true));
  ASSERT_TRUE(until([&] { return name->edit()->text() == longName; }));
  EXPECT_FALSE(name->editing());
  EXPECT_EQ(name->edit()->cursorPosition(), 0) << "a long name shows from its start";
}

TEST_F(ProfileViewsTest, TheBannerResendsDismissesAndGoesOnceVerified) {
  // The address stays unverified, which is the condition for the banner to show.
  signIn("ana@example.org", false);
  showPage();
  auto* banner = named<EmailVerificationBanner>("emailVerificationBanner");
  ASSERT_TRUE(banner);
  EXPECT_EQ(named<QLabel>("bannerTitle")->text(), "Email is not verified");
  test::saveScreenshot(banner->grab().toImage(), "account_verification_banner");

  named<VellLoadingButton>("resendButton")->well()->simulateTap();
  // The state is awaited before the title is read, because sending the message runs as a task.
  ASSERT_TRUE(until([&] { return banner->verificationState() == EmailVerificationState::sent; }));
  settle();
  EXPECT_EQ(named<QLabel>("bannerTitle")->text(), "Verification email sent");
  EXPECT_FALSE(outboxCodes().empty()) << "a message went out";
  named<VellTextButton>("dismissButton")->well()->simulateTap();
  settle();
  EXPECT_FALSE(banner->card());

  // Verified elsewhere: the next return to the app finds no banner to show.
  screen()->rebuild();
  settle();
  // Looked up again, as the rebuild may have replaced the banner the old pointer refers to.
  banner = named<EmailVerificationBanner>("emailVerificationBanner");
  ASSERT_TRUE(banner && banner->card());
  runTask(auth.sendEmailVerification());
  // Unlike signIn(), no reload follows, so the app still holds the unverified user and the card
  // stays until resume() makes the banner check again.
  for (const std::string& code : outboxCodes()) runTask(auth.applyActionCode(code));
  settle();
  ASSERT_TRUE(banner->card()) << "shown until the app comes back";
  lifecycle->resume();
  ASSERT_TRUE(until([&] { return !banner->card(); }));
  EXPECT_EQ(banner->verificationState(), EmailVerificationState::verified);
}

}  // namespace
}  // namespace meridale::account_test
