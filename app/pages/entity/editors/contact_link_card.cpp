/*
 * Shows either the linked contact or a well that starts picking one, and runs the coroutine chain
 * behind that well. pickContact keeps out a second run and prints failures, pickAndLink goes
 * through permission, choice, reading and upload, and followLinkWrite awaits the owner's write and
 * removes the picture if nothing was stored. m_picking spans the whole chain, so a path that ends
 * it has to clear the flag while the card lives. Linking and unlinking go out through m_onChanged;
 * the display changes only when the owner calls setLink.
 */
#include "app/pages/entity/editors/contact_link_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/editors/circle_picture.h"
#include "app/services/app_manager/app_manager.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/permissions/permission_utils.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/errors.h"
#include "packages/tamsel/unhandled_error.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/contacts/contacts_service.h"

namespace meridale {

namespace {

constexpr double kLinkedPanelRadius = 16;
constexpr double kImportWellRadius = 12;
constexpr int kContactCardPadding = 12;
constexpr int kContactCardGap = 8;
constexpr int kContactIconGap = 8;
constexpr int kUnlinkButtonSize = 40;
constexpr const char* kContactPictureRemoveFailed = "Failed to delete an unlinked contact photo";

// The linked contact's panel: the outline colour at 10 % behind rounded corners.
class LinkedContactPanel : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(ThemeProvider::colorSchemeOf(this).outline, 0.1));
    painter.drawRoundedRect(QRectF(rect()), kLinkedPanelRadius, kLinkedPanelRadius);
  }
};

QLabel* cardText(const QString& text, const AppTheme::TextStyle& style, const QColor& color,
                 const AppTheme& theme) {
  auto* label = new QLabel(text);
  label->setFont(style.font(theme.fontFamily));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

void printFailure(const std::exception_ptr& failure) {
  const UnhandledError described = describeUnhandledError({}, failure);
  qDebug().noquote() << QString::fromStdString(described.message);
  qDebug().noquote() << QString::fromStdString(described.stackTrace.toString());
}

ContactLinkPtr linkFrom(const AddressBookContact& contact, std::optional<std::string> photoUrl) {
  std::vector<std::string> phones;
  phones.reserve(contact.phones.size());
  // The normalised form wins when the address book supplies one, otherwise the number goes in as
  // it stands; order and count stay those of the contact.
  for (const ContactPhone& phone : contact.phones)
    phones.push_back(phone.normalizedNumber.value_or(phone.number));
  return std::make_shared<ContactLink>(contact.id, contact.displayName, std::move(photoUrl),
                                       ContactPlatformOrigin::iOS, contact.emails,
                                       std::move(phones));
}

// The store makes every name segment safe for a path, so an id from the address book cannot
// add or climb folders.
QString contactPictureFileName(const std::string& contactId) {
  return "entity_" + QString::fromStdString(contactId) + ".png";
}

}  // namespace

ContactLinkCard::ContactLinkCard(ContactLinkPtr link, ContactChanged onChanged,
                                 ContactLinkServices services, QWidget* parent)
    : QWidget(parent),
      m_link(std::move(link)),
      m_onChanged(std::move(onChanged)),
      m_services(std::move(services)) {
  // rebuild() adds its content through layout(), so the column has to be installed before it runs.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void ContactLinkCard::setLink(ContactLinkPtr link) {
  // Two nulls or the same pointer match at once; two different links are compared by value. This
  // has to be worked out before the move below empties the parameter. An equal link replaces the
  // pointer but keeps the widgets, so the picture is not loaded again.
  const bool same = link == m_link || (link && m_link && *link == *m_link);
  m_link = std::move(link);
  if (!same) rebuild();
}

// Swaps the content for the one that fits m_link. The pointers behind the accessors are cleared
// first, since each builder sets only its own and the others must read as null.
void ContactLinkCard::rebuild() {
  if (m_content) {
    layout()->removeWidget(m_content);
    // Deletion waits for the event loop, because a rebuild may be started from the handler of a
    // button inside this very content. Hiding it keeps the old content from showing until then.
    m_content->hide();
    m_content->deleteLater();
  }
  m_content = nullptr;
  m_well = nullptr;
  m_unlink = nullptr;
  m_name = nullptr;
  m_picture = nullptr;
  m_content = m_link ? buildLinked() : buildImportWell();
  layout()->addWidget(m_content);
}

// Needs a link, which rebuild() checks. The panel has no parent until rebuild() adds it to the
// layout, so theme and texts are looked up from the card.
QWidget* ContactLinkCard::buildLinked() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* panel = new LinkedContactPanel;
  panel->setObjectName("LinkedContact");
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(kContactCardPadding, kContactCardPadding, kContactCardPadding,
                             kContactCardPadding);
  column->setSpacing(kContactCardGap);

  auto* header = new QHBoxLayout;
  header->setSpacing(kContactIconGap / 2);
  header->addWidget(new KitIcon(QStringLiteral("contacts"), 16, theme.colors.primary));
  header->addWidget(
      cardText(texts.entityUiContactLabel(), theme.labelMedium, theme.colors.primary, theme));
  header->addStretch();
  column->addLayout(header);

  auto* row = new QHBoxLayout;
  row->setSpacing(kContactCardGap + 4);
  std::optional<QString> photo;
  if (m_link->photoUrl()) photo = QString::fromStdString(*m_link->photoUrl());
  m_picture = new CirclePicture({.radius = kPictureSize / 2.0,
                                 .fill = withOpacity(theme.colors.onSurface, 0.1),
                                 .glyph = QStringLiteral("person"),
                                 .glyphSize = 20,
                                 .glyphColor = theme.colors.onSurface,
                                 .pictureUrl = photo});
  row->addWidget(m_picture);
  m_name = cardText(QString::fromStdString(m_link->name()), theme.bodyMedium,
                    theme.colors.onSurface, theme);
  m_name->setObjectName("LinkedContactName");
  row->addWidget(m_name, 1);
  SecondaryButton::Options unlink;
  unlink.icon = QStringLiteral("link_off");
  unlink.iconOnlySize = QSize(kUnlinkButtonSize, kUnlinkButtonSize);
  unlink.color = theme.colors.error;
  unlink.tooltip = texts.entityUiUnlinkContactTooltip();
  unlink.onPressed = [this] {
    // Null asks the owner to unlink. The panel stays until setLink() brings the null back, and the
    // answer whether it was stored is not used here.
    if (m_onChanged) startDetached(m_onChanged(nullptr));
  };
  m_unlink = new SecondaryButton(std::move(unlink));
  m_unlink->setObjectName("UnlinkContact");
  row->addWidget(m_unlink);
  column->addLayout(row);
  return panel;
}

QWidget* ContactLinkCard::buildImportWell() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(kContactCardPadding + 4, kContactCardPadding, kContactCardPadding + 4,
                          kContactCardPadding);
  row->setSpacing(kContactIconGap);
  row->addWidget(
      new KitIcon(QStringLiteral("contacts"), 20, withOpacity(theme.colors.onSurface, 0.85)));
  row->addWidget(cardText(AppLocalizations::of(this).entityUiImportFromContacts(), theme.bodyMedium,
                          theme.colors.onSurface, theme),
                 1);
  m_well = new VellWell(content, {.onTap = [this] { startDetached(pickContact()); },
                                  .borderRadius = allCorners(kImportWellRadius),
                                  .color = withOpacity(theme.colors.onSurface, 0.1)});
  m_well->setObjectName("ImportFromContacts");
  return m_well;
}

QCoro::Task<> ContactLinkCard::pickContact() {
  if (m_picking) co_return;
  m_picking = true;
  // The card can be destroyed during an await; self turns null then, and code that resumes must
  // test it before touching members.
  QPointer<ContactLinkCard> self(this);
  // A normal return leaves m_picking alone: pickAndLink has cleared it already, or followLinkWrite
  // holds it until the write ends. Only a failure is cleaned up here, so that the user can try
  // again.
  try {
    co_await pickAndLink();
  } catch (...) {
    printFailure(std::current_exception());
    if (self) m_picking = false;
  }
}

QCoro::Task<> ContactLinkCard::pickAndLink() {
  QPointer<ContactLinkCard> self(this);
  // Copies: the card may be gone when the platform answers.
  ContactsService* contacts = m_services.contacts;
  const PictureServices pictures = m_services.pictures.resolved();
  // Errors thrown in this method end up in pickContact, which prints them and clears the flag. The
  // early returns below are not failures and clear it themselves.
  if (!contacts) throw BadStateError("No address book to pick a contact from");

  const AppLocalizations& texts = AppLocalizations::of(this);
  PermissionUtils permissions(contacts->permission());
  auto checking = permissions.checkPermission(
      this, texts.entityUiContactsPermissionDenied(),
      [self] {
        // pickContact ignores this call while m_picking is set, so a retry takes hold only after
        // the current run has cleared the flag.
        if (self) startDetached(self->pickContact());
      },
      texts.entityUiContactsPermissionPermanentlyDenied());
  const bool granted = co_await std::move(checking);
  // A refused permission ends the run quietly, and the flag is touched only if the card still
  // exists. The same pair of checks follows the next two awaits, where a missing id or contact
  // ends the run in the same way.
  if (!granted || !self) {
    if (self) m_picking = false;
    co_return;
  }

  auto picking = contacts->pickContact();
  const std::optional<std::string> id = co_await std::move(picking);
  if (!id || !self) {
    if (self) m_picking = false;
    co_return;
  }
  auto reading = contacts->getContact(*id);
  const std::optional<AddressBookContact> contact = co_await std::move(reading);
  if (!contact || !self) {
    if (self) m_picking = false;
    co_return;
  }
  // Checked before the upload, so a contact that cannot be linked leaves no picture behind.
  if (contact->id.empty() || contact->displayName.empty())
    throw std::invalid_argument("The contact has no identifier or display name");

  // The full photo comes first and the thumbnail is the fallback; with neither, the upload and its
  // need for an account are skipped and the link carries no picture address.
  const QByteArray picture = contact->photo.isEmpty() ? contact->thumbnail : contact->photo;
  std::optional<std::string> photoUrl;
  std::optional<std::string> uploadedPath;
  if (!picture.isEmpty()) {
    const auto account = pictures.appManager->account();
    if (!account) throw BadStateError("No account to store the contact's picture in");
    const QString accountId = QString::fromStdString(account->id());
    const QString folder = "profilePictures/" + accountId + "/entities";
    const QString fileName = contactPictureFileName(contact->id);
    // Worked out from the same name and folder as the upload, so that followLinkWrite can name the
    // file to remove. It is kept only if the upload gives an address; without one the contact is
    // linked without a picture.
    std::string path = CloudStorageService::storagePath(fileName, folder);
    auto uploading = pictures.upload(this, picture, fileName, folder, accountId);
    const UploadResult url = co_await std::move(uploading);
    qDebug().noquote() << "Contact picture uploaded:" << url.value_or(QStringLiteral("none"));
    if (url) {
      photoUrl = url->toStdString();
      uploadedPath = std::move(path);
    }
    if (!self) co_return;
  }

  ContactLinkPtr link = linkFrom(*contact, std::move(photoUrl));
  if (!m_onChanged) {
    m_picking = false;
    co_return;
  }
  // The write is followed in a detached task, so pickContact need not wait for the store's answer,
  // while m_picking stays set until that answer arrives.
  startDetached(followLinkWrite(m_onChanged(std::move(link)), std::move(uploadedPath)));
}

QCoro::Task<> ContactLinkCard::followLinkWrite(QCoro::Task<bool> write,
                                               std::optional<std::string> uploaded) {
  QPointer<ContactLinkCard> self(this);
  // Copied before the first await, since the removal may still be due after the card and its
  // m_services are gone.
  const std::function<QCoro::Task<>(std::string)> remove =
      m_services.pictures.resolved().removeUpload;
  // Starts false so that a write that throws counts as not stored, just like one that answers
  // false.
  bool stored = false;
  try {
    stored = co_await std::move(write);
  } catch (...) {
    printFailure(std::current_exception());
  }
  // Cleared before the removal, so a new pick can begin without waiting for the deletion.
  if (self) m_picking = false;
  if (stored || !uploaded) co_return;
  // Nothing refers to the picture of a link that was never stored.
  try {
    auto removing = remove(*uploaded);
    co_await std::move(removing);
  } catch (const std::exception& error) {
    VellLogger::error<ContactLinkCard>(kContactPictureRemoveFailed, {.error = LogError(error)});
  }
}

}  // namespace meridale
