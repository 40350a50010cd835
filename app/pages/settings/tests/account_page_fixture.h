#pragma once

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "app/pages/onboarding/tests/session_pages_fixture.h"
#include "app/pages/settings/account/account_page.h"
#include "app/services/cloud_storage/cloud_storage_service.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/vell_email_form.h"
#include "app/ui/auth/vell_login_view.h"
#include "app/ui/auth/vell_profile_screen.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/image_picking/image_picker.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/sheets/loading_task_bottom_sheet.h"
#include "app/utils/wall_clock_environment.h"
#include "packages/core/role.h"
#include "platform/file_store/embedded_file_store.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

// The account page against the embedded authentication, document store and file store, with
// the real account store and router.
namespace meridale::account_test {

using namespace session_test;

// Returns to the foreground when the test says so.
class ResumableLifecycle : public AppLifecycle {
 public:
  int addObserver(std::function<void(AppLifecycleState)> observer) override {
    m_observers[++m_last] = std::move(observer);
    return m_last;
  }
  void removeObserver(int id) override { m_observers.erase(id); }
  void resume() {
    const auto current = m_observers;
    for (const auto& [id, observer] : current) observer(AppLifecycleState::resumed);
  }

 private:
  std::map<int, std::function<void(AppLifecycleState)>> m_observers;
  int m_last = 0;
};

// The clipboard the avatar pastes from, set by the test.
struct TestClipboard {
  std::unique_ptr<QMimeData> data;
  const QMimeData* operator()() const { return data.get(); }
};

struct AccountPageTest : SessionPagesTest {
  AccountPageTest()
      : files(std::make_shared<EmbeddedFileStore>(dir.path() + "/files",
                                                  [this] { return uidOf(auth.currentUser()); })),
        pictures(files, &uploadDialog<UploadResult>, {}) {}

  // A signed-in user with the account "accounts/<uid>" and the own entity named "Ana":
  // anonymous, or registered with `email` (verified or not). Returns the uid.
  std::string signIn(std::optional<std::string> email, bool verified = true) {
    std::string uid;
    if (email) {
      uid = runTask(auth.createUserWithEmailAndPassword(*email, "secret12")).user.uid;
      if (verified) {
        runTask(auth.sendEmailVerification());
        for (const std::string& code : outboxCodes()) runTask(auth.applyActionCode(code));
        runTask(auth.reload());
      }
    } else {
      uid = runTask(auth.signInAnonymously()).uid;
    }
    EXPECT_TRUE(runTask(
        store().updateAccount(Account(uid, "Ana", email, false, true), {.waitForServer = true})));
    EXPECT_TRUE(runTask(store().init(true)));
    EXPECT_TRUE(runTask(store().updateUser(ownEntity(uid, "Ana"), true)));
    steps.clear();
    return uid;
  }
  static Entity ownEntity(const std::string& uid, std::optional<std::string> name) {
    return Entity(uid, uid, {{uid, Role::admin}}, std::make_shared<TimezoneModel>("Asia/Tokyo"),
                  {.name = std::move(name), .users = {uid}});
  }

  // Adds Google to the current user's methods, as a link on another build would have.
  void storeGoogleLink() {
    SqliteDatabase db(dir.path() + "/auth/auth.sqlite", [](const std::string&) {});
    std::vector<std::string> ids = auth.currentUser()->providerIds;
    ids.push_back(AuthService::kGoogleProvider);
    SqliteStatement(db, "UPDATE users SET providers = ?2 WHERE uid = ?1")
        .bind(1, auth.currentUser()->uid)
        .bind(2, Json(ids).dump())
        .step();
    runTask(auth.reload());
  }

  ProfileServices profileServices() {
    return {.auth = &auth,
            .appManager = &store(),
            .upload =
                [this](QPointer<QWidget> context, QByteArray bytes, QString name, QString folder,
                       QString uploader) {
                  return pictures.uploadLocallyResized(context, std::move(bytes), name, folder,
                                                       uploader);
                },
            .removePicture = [this](std::string path) { return pictures.remove(path); },
            .clipboard = std::ref(clipboard),
            .lifecycle = lifecycle};
  }

  // The account page alone in the window.
  AccountPage* showPage() {
    auto* page = new AccountPage(box, profileServices());
    window.layout()->addWidget(page);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    return page;
  }
  VellProfileScreen* screen() const {
    auto* page = window.findChild<AccountPage*>();
    return page ? page->profileScreen() : nullptr;
  }
  template <class W>
  W* named(const QString& name) const {
    return window.findChild<W*>(name);
  }

  // The alert a view shows, e.g. a failure; null without one.
  QWidget* alert() const { return window.findChild<QWidget*>("profileAlert"); }
  // Closes the open alert without a value.
  void closeAlert() {
    if (QWidget* open = alert()) ModalEntry::closeFrom(open, false);
    settle();
  }

  // The titles of a section's rows, in order.
  static QStringList titles(const std::vector<SettingsNavTile*>& tiles);

  // A picture file of `format` ("JPEG", "PNG") at `name` in the test folder.
  QString pictureFile(const QString& name, const char* format) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0xcc));
    const QString path = dir.path() + "/" + name;
    image.save(path, format);
    return path;
  }
  static QByteArray pictureBytes(const char* format) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
  }
  static std::unique_ptr<QMimeData> filesDrag(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
  }
  // The stored objects under "profilePictures/", by path.
  QStringList storedPictures() const {
    QStringList found;
    const QString root = dir.path() + "/files/";
    QDirIterator it(root + "profilePictures", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next().mid(root.size());
      if (!path.endsWith(".json")) found.append(path);
    }
    found.sort();
    return found;
  }

  std::shared_ptr<EmbeddedFileStore> files;
  CloudStorageService pictures;
  TestClipboard clipboard;
  std::shared_ptr<ResumableLifecycle> lifecycle = std::make_shared<ResumableLifecycle>();
};

inline QStringList AccountPageTest::titles(const std::vector<SettingsNavTile*>& tiles) {
  QStringList found;
  for (SettingsNavTile* tile : tiles) found.append(tile->titleLabel()->text());
  return found;
}

}  // namespace meridale::account_test
