/*
 * Draws the user's picture as a circle and carries a tap, a paste, a drop or a menu choice through
 * to storage and the user's entity. Three layers are stacked: the face paints the picture, the
 * well takes presses, and the cover shows a drag or a running change. redraw() copies the address
 * and the two flags into these layers, so a change to that state is followed by a redraw. New
 * pictures end in uploadAvatar() and removals in removePhoto(). Both are coroutines that the
 * widget or the store may not outlive, so they hold QPointers and test them again after waiting.
 */
#include "app/ui/auth/vell_user_avatar.h"

#include <QContextMenuEvent>
#include <QCoro/QCoroSignal>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/auth/profile_parts.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/image_picking/pick_image.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/images/universal_image.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/menu_palette.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/errors.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/file_store/file_store.h"

namespace meridale {

namespace {

// These three texts go to the log only; what the user reads comes from AppLocalizations.
constexpr const char* kUploadFailed = "Failed to upload user avatar";
constexpr const char* kRemoveFailed = "Failed to remove user avatar";
constexpr const char* kAlreadyDeleted = "Image likely already deleted or doesn't exist: ";
constexpr double kErrorIconSize = 40;
constexpr double kUploadIconSize = 30;
constexpr double kDragCoverOpacity = 0.8;
constexpr double kUploadCoverOpacity = 0.5;
constexpr int kSpinnerSide = 36;

// The extension of `name` from its last dot, lower-cased: cameras write ".JPG" for the same
// format as ".jpg".
QString avatarExtension(const QString& name) {
  // A dot before the last slash belongs to a folder, so "a.b/c" has no extension, while
  // "IMG_1.JPG" gives ".jpg" and "x.tar.gz" gives ".gz".
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0 || dot < name.lastIndexOf(u'/')) return {};
  return name.mid(dot).toLower();
}

// The spinner at its own size in the middle of `area`.
void centreSpinner(QWidget* spinner, const QRect& area) {
  // QRect::center() rounds down: for a 100 by 100 area it is (49, 49), so the 36 wide spinner
  // starts at 31 and covers 31 to 66.
  spinner->setGeometry(QRect(QPoint(0, 0), QSize(kSpinnerSide, kSpinnerSide))
                           .translated(area.center() - QPoint(kSpinnerSide / 2, kSpinnerSide / 2)));
}

// The ellipse touches all four sides of `rect`; it is a true circle here because the avatar has
// equal sides.
QPainterPath circleIn(const QRectF& rect) {
  QPainterPath path;
  path.addEllipse(rect);
  return path;
}

// A zero timer fires only once control is back in the event loop, so the caller's event handler
// finishes before the coroutine goes on. The timer lives in the coroutine's frame and lasts until
// it has fired.
QCoro::Task<> nextFrame() {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await qCoro(&timer, &QTimer::timeout);
}

}  // namespace

std::optional<std::string> storedAvatarPath(const std::string& uid, const QString& photoUrl) {
  // QUrl::path() leaves out the query and decodes "%2F" to a slash, so the last section is the
  // bare file name even when the address encodes the whole storage path as one segment.
  const QString path = QUrl(photoUrl).path();
  const QString segment = path.section(u'/', -1);
  const QString stem = QStringLiteral("user_") + QString::fromStdString(uid) + u'.';
  // The dot ending the stem keeps users apart: for uid "u1", "user_u1.png" matches but
  // "user_u12.png" does not. Equal sizes mean that nothing follows the dot, and that is refused
  // too.
  if (uid.empty() || !segment.startsWith(stem) || segment.size() == stem.size())
    return std::nullopt;
  const std::string found = "profilePictures/" + uid + "/" + segment.toStdString();
  // The uid and the segment both come from outside this function, so the joined path must also
  // pass this check. On a refusal removePhoto() deletes no file and only clears the address.
  if (!isSafeStoragePath(found)) return std::nullopt;
  return found;
}

// The picture itself: the placeholder icon, the loaded picture cut to the circle, or while it
// loads a spinner and after a failure an error icon, both on the placeholder colour.
class VellUserAvatar::Face : public QWidget {
 public:
  // The face ignores the mouse so that presses reach the well that holds it.
  Face(QColor placeholder, QWidget* parent) : QWidget(parent), m_placeholder(placeholder) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner = new Spinner(ThemeProvider::colorSchemeOf(parent).onSecondaryContainer, this);
    m_spinner->hide();
  }

  // redraw() calls this often, so an unchanged address must return early or the picture would be
  // dropped and fetched again on each hover or flag change. This is also the one place that clears
  // m_failed: a failed address is not tried again until another one is set.
  void setUrl(const std::optional<QString>& url) {
    if (url == m_url) return;
    m_url = url;
    m_image = QImage();
    m_failed = false;
    load();
  }
  const QImage& image() const { return m_image; }
  bool failed() const { return m_failed; }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // load() does not fetch for a hidden widget, so an address set before the first show is
    // fetched here.
    load();
  }
  void resizeEvent(QResizeEvent*) override { centreSpinner(m_spinner, rect()); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QPainterPath circle = circleIn(box);
    if (!m_url) {
      MaterialIcon::paint(painter, "account_circle", box, m_placeholder);
      return;
    }
    if (!m_image.isNull()) {
      paintCover(painter, m_image, box, &circle);
      return;
    }
    // Reached with an address but no picture: the plain disc is the ground for the spinner child
    // while loading, or for the error icon after a failure.
    painter.fillPath(circle, m_placeholder);
    if (m_failed) {
      QRectF icon(0, 0, kErrorIconSize, kErrorIconSize);
      icon.moveCenter(box.center());
      MaterialIcon::paint(painter, "error", icon, ThemeProvider::colorSchemeOf(this).onError);
    }
  }

 private:
  void load() {
    m_spinner->setVisible(m_url && m_image.isNull() && !m_failed);
    update();
    // Each test stops a needless fetch: no address, not on screen, already loaded, already failed,
    // or this same address still on its way.
    if (!m_url || !isVisible() || !m_image.isNull() || m_failed || m_loading == m_url) return;
    m_loading = m_url;
    const QString url = *m_url;
    // The width is asked for in device pixels: a 100 wide face on a screen with ratio 2 requests
    // 200.
    ImageCache::of(this)->fetch(url, int(width() * devicePixelRatioF()), this,
                                [this, url](const ImageResult& result) {
                                  m_loading.reset();
                                  // The address may have changed while this one was loading; the
                                  // late result must not replace the newer picture.
                                  if (m_url != url) return;
                                  m_image = result.image;
                                  // A successful result with a null image counts as a failure too,
                                  // otherwise the face would show neither a picture nor an error.
                                  m_failed = !result.ok() || result.image.isNull();
                                  m_spinner->hide();
                                  update();
                                });
  }

  QColor m_placeholder;
  std::optional<QString> m_url;
  std::optional<QString> m_loading;
  QImage m_image;
  bool m_failed = false;
  Spinner* m_spinner;
};

// The covers over the circle: "Upload" while an accepted drag hovers, a spinner while a
// picture is stored or removed.
class VellUserAvatar::Cover : public QWidget {
 public:
  Cover(QColor placeholder, QWidget* parent) : QWidget(parent), m_placeholder(placeholder) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner = new Spinner(ThemeProvider::colorSchemeOf(parent).onSurface, this);
    m_spinner->hide();
  }

  // Hides QWidget::show() and sets the whole state in one call. A drag wins over an upload: with
  // both true the upload label is painted and the spinner stays hidden. With both false the cover
  // disappears.
  void show(bool dragOver, bool uploading) {
    m_dragOver = dragOver;
    m_uploading = uploading;
    m_spinner->setVisible(uploading && !dragOver);
    setVisible(dragOver || uploading);
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { centreSpinner(m_spinner, rect()); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QPainterPath circle = circleIn(box);
    if (m_dragOver) {
      // 255 times 0.8 gives alpha 204, dark enough for the white icon and label over any picture.
      painter.fillPath(circle, QColor(0, 0, 0, int(255 * kDragCoverOpacity)));
      const QString label = AppLocalizations::of(this).authUploadAction();
      QFont font(ThemeProvider::themeOf(this).fontFamily);
      font.setPixelSize(14);
      font.setWeight(QFont::DemiBold);
      const QFontMetricsF metrics(font);
      // Icon, gap and label are centred as one block. With a label 16 high the total is 50, so the
      // icon runs from 25 above the centre to 5 below it, and the label from 9 to 25 below.
      const double total = kUploadIconSize + 4 + metrics.height();
      QRectF icon(0, 0, kUploadIconSize, kUploadIconSize);
      icon.moveCenter({box.center().x(), box.center().y() - total / 2 + kUploadIconSize / 2});
      MaterialIcon::paint(painter, "upload", icon, Qt::white);
      painter.setFont(font);
      painter.setPen(Qt::white);
      painter.drawText(QRectF(box.left(), icon.bottom() + 4, box.width(), metrics.height()),
                       Qt::AlignHCenter | Qt::AlignTop, label);
      return;
    }
    if (m_uploading) {
      QColor cover = m_placeholder;
      // Scales the placeholder's own alpha, so an opaque colour becomes half transparent and one
      // at 0.5 becomes 0.25.
      cover.setAlphaF(cover.alphaF() * kUploadCoverOpacity);
      painter.fillPath(circle, cover);
    }
  }

 private:
  QColor m_placeholder;
  bool m_dragOver = false;
  bool m_uploading = false;
  Spinner* m_spinner;
};

// `services` is moved from first, so the store pointer is read from m_services and not from the
// parameter. This relies on m_services being declared before m_store.
VellUserAvatar::VellUserAvatar(ProfileServices services, double size, QColor placeholderColor,
                               QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_store(m_services.appManager),
      m_size(size),
      m_placeholder(placeholderColor) {
  setObjectName("userAvatar");
  const int side = qRound(size);
  setFixedSize(side, side);
  setAcceptDrops(true);
  m_face = new Face(placeholderColor, this);
  m_face->setObjectName("avatarFace");
  // A corner radius of half the size makes the well's outline follow the circle of the face.
  m_well = new VellWell(m_face, {.borderRadius = allCorners(size / 2)}, this);
  m_well->setGeometry(rect());
  m_cover = new Cover(placeholderColor, this);
  m_cover->setObjectName("avatarCover");
  m_cover->setGeometry(rect());
  m_cover->hide();
  // Comes last because redraw() uses the face, the well and the cover.
  redraw();
}

// m_photoUrl has two levels: an empty outer optional means the store has not been read yet, an
// empty inner one means there is no picture. "No picture" is therefore remembered as well, and the
// store is not asked again.
std::optional<QString> VellUserAvatar::photoUrl() {
  if (!m_photoUrl) {
    const auto user = m_store ? m_store->user() : std::nullopt;
    m_photoUrl = user && user->photoUrl() ? std::optional(QString::fromStdString(*user->photoUrl()))
                                          : std::nullopt;
  }
  return *m_photoUrl;
}

void VellUserAvatar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  redraw();
}

void VellUserAvatar::redraw() {
  m_face->setUrl(photoUrl());
  QPointer<VellUserAvatar> self = this;
  // Starts from the well's current options so that the corner radius given in the constructor is
  // kept; only the tap and the tooltip change. During an upload or removal the tap handler is
  // empty.
  WellOptions options = m_well->options();
  options.onTap = m_uploading ? std::function<void()>() : [self] {
    if (self) startDetached(self->avatarDecision());
  };
  // Read by what a press does; set on each show, so it follows the language.
  options.tooltip = AppLocalizations::of(this).authChangeProfilePictureTitle();
  m_well->setOptions(std::move(options));
  m_cover->show(m_dragOver, m_uploading);
  // The cover and the well are siblings, so the cover must be on top to be seen.
  m_cover->raise();
  update();
}

void VellUserAvatar::setUploading(bool uploading) {
  m_uploading = uploading;
  redraw();
}

void VellUserAvatar::setDragOver(bool dragOver) {
  m_dragOver = dragOver;
  redraw();
}

// Left empty because the child widgets do all the painting.
void VellUserAvatar::paintEvent(QPaintEvent*) {}

// Without a picture there is nothing to choose between, so the picker opens directly. Otherwise
// the dialog closes with the word "upload" or "remove", and that word selects the next step.
QCoro::Task<> VellUserAvatar::avatarDecision() {
  if (!photoUrl()) {
    auto picking = onPickImage();
    co_await std::move(picking);
    co_return;
  }
  QPointer<VellUserAvatar> self = this;
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* content = new QWidget;
  content->setObjectName("changePictureDialog");
  // Leaves 48 pixels beside the dialog up to its largest width: a 360 wide window gives 312, an
  // 800 wide one gives 400. The inner max keeps a tiny window from producing a negative width.
  content->setFixedWidth(std::min(kDialogMaxWidth, std::max(0, window()->width() - 48)));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  QLabel* title = profileText(this, texts.authChangeProfilePictureTitle(), theme.titleLarge.size,
                              theme.titleLarge.weight, theme.colors.onSurface);
  title->setObjectName("title");
  column->addWidget(title);
  column->addSpacing(24);
  // The button handlers hold the content weakly, so a press that arrives after the dialog is gone
  // does nothing.
  QPointer<QWidget> owner = content;
  PrimaryButton::Options upload;
  upload.label = texts.authUploadFromDevice();
  upload.icon = "upload";
  upload.fillWidth = true;
  upload.onPressed = [owner] {
    if (owner) ModalEntry::closeFrom(owner, QStringLiteral("upload"));
  };
  auto* uploadButton = new PrimaryButton(upload);
  uploadButton->setObjectName("uploadFromDevice");
  column->addWidget(uploadButton);
  column->addSpacing(16);
  SecondaryButton::Options remove;
  remove.label = texts.authRemoveCurrentPhoto();
  remove.icon = "clear";
  remove.fillWidth = true;
  remove.onPressed = [owner] {
    if (owner) ModalEntry::closeFrom(owner, QStringLiteral("remove"));
  };
  auto* removeButton = new SecondaryButton(remove);
  removeButton->setObjectName("removeCurrentPhoto");
  column->addWidget(removeButton);

  ModalEntry::Options options;
  options.enterMs = kDialogEnterMs;
  options.panel.shape = Decoration::Shape::roundedSuperellipse;
  options.panel.radii = {16, 16, 16, 16};
  options.panel.color = theme.colors.surfaceContainerHigh;
  auto dialog = ModalDialog::show(this, content, std::move(options));
  const QVariant chosen = co_await std::move(dialog);
  // The page may have closed while the dialog was open. A dialog dismissed without a choice gives
  // neither word, so both branches below are skipped.
  if (!self) co_return;
  if (chosen.toString() == QStringLiteral("upload")) {
    auto picking = onPickImage();
    co_await std::move(picking);
  } else if (chosen.toString() == QStringLiteral("remove")) {
    auto removing = removePhoto();
    co_await std::move(removing);
  }
}

QCoro::Task<> VellUserAvatar::onPickImage() {
  QPointer<VellUserAvatar> self = this;
  auto picking = pickImage(this, m_services.picker);
  const std::optional<PickedImage> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  // Only the last part of the path is passed on, since uploadAvatar() uses the name just for its
  // extension.
  auto uploading = uploadAvatar(RetrievedFile{picked->path.section(u'/', -1), picked->contents});
  co_await std::move(uploading);
}

QCoro::Task<> VellUserAvatar::onPasteFromClipboard() {
  const QMimeData* data = m_services.clipboard ? m_services.clipboard() : nullptr;
  const SupportedImageFormat* format = data ? firstSupportedFormat(*data) : nullptr;
  if (!format) {
    // A hidden page stays silent, since the message would appear over something unrelated.
    if (shown()) SnackBar::show(this, AppLocalizations::of(this).authClipboardImageMissing());
    co_return;
  }
  // The file is read before the wait starts, so `data` is not used after control returns to the
  // event loop, when the clipboard may have changed.
  auto uploading = uploadAfterNextFrame(retrieveFileFromItem(*data, format));
  co_await std::move(uploading);
}

// Asked on enter, on move and again on drop, so the three handlers agree. The source may offer
// several actions; copying must be among them.
bool VellUserAvatar::allowDropSession(const QMimeData& data, Qt::DropActions allowed) const {
  return itemCount(data) == 1 && firstSupportedFormat(data) && (allowed & Qt::CopyAction);
}

void VellUserAvatar::onPerformDrop(const QMimeData& data) {
  // Read while the drop's data still exists.
  std::optional<RetrievedFile> file = retrieveFileFromItem(data);
  startDetached(uploadAfterNextFrame(std::move(file)));
}

// The file is owned by this coroutine during the wait, so it does not depend on the drop or the
// clipboard. The widget may be destroyed in that time, hence the check before the upload.
QCoro::Task<> VellUserAvatar::uploadAfterNextFrame(std::optional<RetrievedFile> file) {
  QPointer<VellUserAvatar> self = this;
  co_await nextFrame();
  if (!self) co_return;
  auto uploading = uploadAvatar(std::move(file));
  co_await std::move(uploading);
}

QCoro::Task<> VellUserAvatar::uploadAvatar(std::optional<RetrievedFile> file) {
  // Nothing could be read, so this ends before the upload state is set.
  if (!file) co_return;
  QPointer<VellUserAvatar> self = this;
  // The widget and the store can vanish independently, the store on a sign-out and the widget when
  // its page closes. A finished upload is still saved when only the widget is gone.
  QPointer<AppManager> store = m_store;
  setUploading(true);
  std::exception_ptr failure;
  try {
    const auto user = store ? store->user() : std::nullopt;
    const auto account = store ? store->account() : std::nullopt;
    if (!user || !account) throw BadStateError("No user or account to store the picture for");
    const QString uid = QString::fromStdString(user->id());
    // For user "u1" and "IMG_1.JPG" the name is "user_u1.jpg" under "profilePictures/u1", the form
    // that storedAvatarPath() recognises when the picture is removed.
    const QString fileName = "user_" + uid + avatarExtension(file->name);
    auto uploading =
        m_services.upload(this, std::move(file->bytes), fileName, "profilePictures/" + uid,
                          QString::fromStdString(account->id()));
    const std::optional<QString> url = co_await std::move(uploading);
    // Cancelled in the progress sheet: the user asked for it, so nothing to report.
    if (url) {
      // The new address is shown at once, without waiting for the entity to be saved.
      if (self) {
        m_photoUrl = url;
        redraw();
      }
      if (store) {
        // Reads the user again because the upload may have taken long: copying the entity from
        // before it would undo, say, a name saved in the meantime. The older copy serves only if
        // the store has no user now.
        const std::optional<Entity> current = store->user();
        const Entity& base = current ? *current : *user;
        auto saving = store->updateUser(
            base.copyWith({.photoUrl = url->toStdString(), .photoSource = PhotoSource::custom}));
        co_await std::move(saving);
      }
      startDetached(StatService::logProfilePictureChanged());
    }
  } catch (const std::exception& error) {
    VellLogger::error<VellUserAvatar>(
        kUploadFailed, {.error = LogError(error), .stackTrace = StackTrace::current()});
    // C++ does not allow co_await inside a catch handler, so the failure is kept and the alert is
    // shown after the block.
    failure = std::current_exception();
  }
  if (failure && self && shown()) {
    auto telling = showError(AppLocalizations::of(this).authUploadImageError());
    co_await std::move(telling);
  }
  // Runs after the alert has closed, so tap and menu stay off while it is open. The wait is also
  // why `self` is tested again.
  if (self) setUploading(false);
}

// The stored file goes first, then the address shown, then the entity. If deleting fails, the
// later steps are skipped and the picture stays as it was.
QCoro::Task<> VellUserAvatar::removePhoto() {
  QPointer<VellUserAvatar> self = this;
  QPointer<AppManager> store = m_store;
  setUploading(true);
  std::exception_ptr failure;
  try {
    const auto user = store ? store->user() : std::nullopt;
    const std::optional<QString> url = photoUrl();
    if (!user || !url) throw BadStateError("No picture to remove");
    // An address that the upload did not make has no file here to delete; it is only cleared from
    // the view and the entity.
    if (const auto path = storedAvatarPath(user->id(), *url)) {
      std::optional<std::string> missing;
      try {
        auto removing = m_services.removePicture(*path);
        co_await std::move(removing);
      } catch (const FileStoreError& error) {
        // A file that is already gone is the wanted result, so the removal continues. Other codes
        // go to the outer handler and end it.
        if (error.code() != "object-not-found") throw;
        missing = error.what();
      }
      if (missing) qDebug().noquote() << QString::fromStdString(kAlreadyDeleted + *missing);
    }
    if (self) {
      // The typed empty value marks "no picture". Assigning std::nullopt would mark "not read
      // yet", and redraw() would fetch the old address from the store again.
      m_photoUrl = std::optional<QString>();
      redraw();
    }
    if (store) {
      const std::optional<Entity> current = store->user();
      auto saving = store->updateUser((current ? *current : *user).copyWithPhotoUrl());
      co_await std::move(saving);
    }
  } catch (const std::exception& error) {
    VellLogger::error<VellUserAvatar>(
        kRemoveFailed, {.error = LogError(error), .stackTrace = StackTrace::current()});
    failure = std::current_exception();
  }
  if (failure && self && shown()) {
    auto telling = showError(AppLocalizations::of(this).authRemoveImageError());
    co_await std::move(telling);
  }
  if (self) setUploading(false);
}

QCoro::Task<> VellUserAvatar::showError(QString message) {
  if (!shown()) co_return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto alert = showProfileAlert(this, texts.commonErrorTitle(), message, texts.entityUiDismiss(),
                                std::nullopt, false);
  co_await std::move(alert);
}

// The menu is built anew for each request, so its texts and the state of Remove match the present
// moment. The actions hold the widget weakly and start their coroutines detached.
QMenu* VellUserAvatar::createContextMenu() {
  if (m_uploading) return nullptr;
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* menu = new QMenu(this);
  menu->setObjectName("avatarMenu");
  applyMenuPalette(menu, ThemeProvider::colorSchemeOf(this));
  QPointer<VellUserAvatar> self = this;
  menu->addAction(texts.entityPasteAction(), [self] {
    if (self) startDetached(self->onPasteFromClipboard());
  });
  menu->addAction(texts.authChangePhotoAction(), [self] {
    if (self) startDetached(self->onPickImage());
  });
  menu->addSeparator();
  QAction* remove = menu->addAction(texts.authRemovePhotoAction(), [self] {
    if (self) startDetached(self->removePhoto());
  });
  remove->setProperty("destructive", true);
  // Nothing to remove without a picture.
  remove->setEnabled(photoUrl().has_value());
  const QColor error = ThemeProvider::colorSchemeOf(this).error;
  menu->setStyleSheet(
      QStringLiteral("QMenu::item[destructive=\"true\"] { color: %1; }").arg(error.name()));
  return menu;
}

void VellUserAvatar::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createContextMenu();
  if (!menu) return;
  menu->exec(event->globalPos());
  menu->deleteLater();
}

void VellUserAvatar::dragEnterEvent(QDragEnterEvent* event) {
  if (!allowDropSession(*event->mimeData(), event->possibleActions())) {
    event->ignore();
    return;
  }
  // Settles on copying even if the source proposed a move, so the source has no reason to delete
  // its original.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  setDragOver(true);
}

void VellUserAvatar::dragMoveEvent(QDragMoveEvent* event) {
  if (!allowDropSession(*event->mimeData(), event->possibleActions())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void VellUserAvatar::dragLeaveEvent(QDragLeaveEvent*) {
  // A refused drag never set the flag, so there is nothing to redraw for it.
  if (m_dragOver) setDragOver(false);
}

void VellUserAvatar::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the cover is taken away here, before the data is
  // checked and even if it is refused.
  setDragOver(false);
  if (!allowDropSession(*event->mimeData(), event->possibleActions())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  onPerformDrop(*event->mimeData());
}

}  // namespace meridale
