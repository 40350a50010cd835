/*
 * Builds a sheet of picture source cards and carries a new picture from a drop or the file dialog
 * through its upload into the entity. A tap on a source card closes the sheet with that source.
 * Both upload routes meet in finishUpload(), which updates the working entity, saves it if asked
 * and closes the sheet. The working entity m_entity is shared state: a change in the stored
 * entities or an upload replaces it, and the cards must then be rebuilt, since they copy what they
 * show. The coroutines keep a QPointer to the sheet, because it can be deleted while they wait.
 */
#include "app/pages/entity/editors/photo_options_bottom_sheet.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/enumeration_labels.h"
#include "app/pages/entity/editors/circle_picture.h"
#include "app/pages/entity/editors/editor_sheet_heading.h"
#include "app/pages/entity/editors/picture_drop_target.h"
#include "app/services/app_manager/app_manager.h"
#include "app/ui/image_picking/image_picker.h"
#include "app/ui/kit/selection_card.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/core/associations_ext.h"
#include "packages/core/contact_link.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr int kPhotoCardColumns = 3;
constexpr int kPhotoCardGap = 16;
constexpr double kPhotoCardAspect = 0.8;  // width / height
// IconGroupCircle places its icons in fixed pixels for the 80 by 80 circle this radius gives, so a
// new radius needs new icon positions too.
constexpr double kPhotoCardRadius = 40;
constexpr int kPhotoCardLabelGap = 8;
constexpr int kCoverInset = 8;
constexpr const char* kUploadFailed = "Failed to upload entity photo";

// Three cards a row, each 0.8 as wide as high, 16 apart both ways.
class PhotoCardGrid : public QWidget {
 public:
  // The grid owns its cards and deletes the old ones at once, so a caller that keeps its own
  // pointers to them must replace those in the same step, as rebuildCards() does.
  void setCards(std::vector<QWidget*> cards) {
    for (QWidget* old : m_cards) delete old;
    m_cards = std::move(cards);
    for (QWidget* card : m_cards) {
      card->setParent(this);
      // setParent() leaves a widget hidden, so without this call cards added to a grid already on
      // screen would not appear.
      card->show();
    }
    place();
  }

  // Rows are rounded up: 4 cards make (4 + 2) / 3 = 2 rows. At width 332 a card is (332 - 32) / 3
  // = 100 wide and 100 / 0.8 = 125 high, so the grid needs 2 * 125 + 16 = 266. With no cards there
  // are 0 rows, and the max() keeps the gap count from going negative.
  int heightFor(int width) const {
    const int rows = int(m_cards.size() + kPhotoCardColumns - 1) / kPhotoCardColumns;
    return rows * cardHeight(width) + std::max(0, rows - 1) * kPhotoCardGap;
  }

  // The height follows from the width and the number of cards, and is fixed here so that the
  // sheet's layout reserves it. The cards themselves are placed by the grid's real width, not by
  // the argument.
  void fitTo(int width) {
    setFixedHeight(heightFor(width));
    place();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  static int cardWidth(int width) {
    // Integer division may leave a pixel or two free at the right edge. A width smaller than the
    // two gaps gives 0 instead of a negative size.
    return std::max(0, (width - (kPhotoCardColumns - 1) * kPhotoCardGap) / kPhotoCardColumns);
  }
  static int cardHeight(int width) { return int(cardWidth(width) / kPhotoCardAspect); }

  // Fills the rows from left to right. At width 332, index 4 falls in column 1 of row 1, so its
  // card starts at x = 116, y = 141.
  void place() {
    const int w = cardWidth(width());
    const int h = cardHeight(width());
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
      const int column = int(i) % kPhotoCardColumns;
      const int row = int(i) / kPhotoCardColumns;
      m_cards[i]->setGeometry(column * (w + kPhotoCardGap), row * (h + kPhotoCardGap), w, h);
    }
  }

  // In display order, which place() turns into columns and rows.
  std::vector<QWidget*> m_cards;
};

// The icon card's picture: a face, a briefcase and a heart together.
class IconGroupCircle : public QWidget {
 public:
  IconGroupCircle() {
    const int side = int(2 * kPhotoCardRadius);
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colors.secondary, 0.1));
    painter.drawEllipse(QRectF(rect()));
    const QColor ink = colors.secondary;
    // The positions assume a side of 80: the face is centred on x = 40, and the two smaller icons
    // end 3 pixels to the left and begin 3 to the right of that line.
    MaterialIcon::paint(painter, QStringLiteral("face"), QRectF(24, 14, 32, 32), ink);
    MaterialIcon::paint(painter, QStringLiteral("work"), QRectF(17, 46, 20, 20), ink);
    MaterialIcon::paint(painter, QStringLiteral("favorite"), QRectF(43, 46, 20, 20), ink);
  }
};

// "Drop an image to upload": a dashed accent frame over a light accent fill, with a cloud
// in a circle and the text on a pill.
class PhotoDropCover : public QWidget {
 public:
  explicit PhotoDropCover(QString text) : m_text(std::move(text)) {
    // The cover is raised above the cards, so it has to let mouse events through to them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = ThemeProvider::themeOf(this);
    const QColor accent = theme.colors.primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 2 wide and centred on its path, so the path moves in by 1 to keep the outer half
    // of the line inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPen dashes(accent, 2);
    // Dash lengths are in units of the pen width: 8 on, 4 off.
    dashes.setDashPattern({4, 2});
    painter.setPen(dashes);
    painter.setBrush(withOpacity(accent, 0.35));
    painter.drawRoundedRect(frame, 16, 16);

    const QPointF centre = frame.center();
    const double r = 24;
    const QFont font = theme.bodyMedium.font(theme.fontFamily);
    const QFontMetricsF metrics(font);
    const QSizeF pill(metrics.horizontalAdvance(m_text) + 24, metrics.height() + 12);
    // Centres the disc, the gap of 8 and the pill as one group. With a pill 32 high the group is
    // 48 + 8 + 32 = 88 high, so the disc starts 44 above the centre.
    const double top = centre.y() - (2 * r + 8 + pill.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    const QRectF disc(centre.x() - r, top, 2 * r, 2 * r);
    painter.drawEllipse(disc);
    MaterialIcon::paint(painter, QStringLiteral("cloud_upload"), disc.adjusted(12, 12, -12, -12),
                        theme.colors.onPrimary);
    const QRectF pillRect(centre.x() - pill.width() / 2, disc.bottom() + 8, pill.width(),
                          pill.height());
    painter.setBrush(theme.colors.surface);
    // A radius of half the height makes both ends of the pill full half circles.
    painter.drawRoundedRect(pillRect, pill.height() / 2, pill.height() / 2);
    painter.setPen(theme.colors.onSurface);
    painter.setFont(font);
    painter.drawText(pillRect, Qt::AlignCenter, m_text);
  }

 private:
  QString m_text;
};

}  // namespace

// Judges only what the drag offers, without decoding anything. Whether the bytes really form a
// picture is found out in uploadEntityPicture().
bool allowPictureDrop(const QMimeData& data, Qt::DropActions allowed) {
  if (itemCount(data) != 1) return false;
  if (!firstSupportedFormat(data)) return false;
  return allowed.testFlag(Qt::CopyAction);
}

// The initializers read m_options rather than the parameter, which has been moved from. That
// relies on m_options being declared before m_services and m_entity in the class.
PhotoOptionsBottomSheet::PhotoOptionsBottomSheet(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_services(m_options.services.resolved()),
      m_entity(m_options.entity) {
  m_sources.push_back(PhotoSource::icon);
  // The choice of sources is made once, from the entity as it was passed in. A contact link that
  // comes or goes later changes the entity but not this list.
  if (findTyped<ContactLink>(m_entity->associations())) m_sources.push_back(PhotoSource::contact);
  m_sources.push_back(PhotoSource::custom);

  const AppLocalizations& texts = AppLocalizations::of(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kEditorSheetPadding, kEditorSheetPadding, kEditorSheetPadding,
                             kEditorSheetPadding);
  column->setSpacing(0);
  addEditorSheetHeading(column, this, QStringLiteral("photo"), texts.entityUiPhotoOptions(),
                        texts.entityUiPhotoOptionsDescription());
  column->addSpacing(kPhotoCardGap);
  m_grid = new PhotoCardGrid;
  column->addWidget(m_grid);
  if (parent && parent->window())
    static_cast<PhotoCardGrid*>(m_grid)->fitTo(parent->window()->width() - 2 * kEditorSheetPadding);
  rebuildCards();

  // The cover is a child outside the layout, so its geometry is set by hand. resizeEvent() uses
  // both the grid and the cover without a check, so both must exist before the first resize
  // arrives.
  m_cover = new PhotoDropCover(texts.entityUiDropImageToUpload());
  m_cover->setParent(this);
  m_cover->hide();
  // The drop target is a child of the sheet and goes with it, which is why its handlers can hold a
  // plain `this`. The data passed to onDrop is only borrowed from the event, so onPerformDrop()
  // has to read it before it first waits.
  new PictureDropTarget(
      this, {.accepts = [this](const QMimeData& data,
                               Qt::DropActions allowed) { return allowDropSession(data, allowed); },
             .onHighlight = [this](bool on) { setDragging(on); },
             .onDrop = [this](const QMimeData& data) { startDetached(onPerformDrop(data)); }});

  AppManager* central = m_services.appManager;
  // The first function supplies the list of entities, the second looks for this entity in it by
  // id. If the entity is no longer in the list, the sheet keeps the last copy it had. m_reaction
  // is the last member declared, so it is destroyed before the members its callback uses.
  m_reaction = std::make_unique<Reaction<SharedValue<std::vector<Entity>>>>(
      [central] { return SharedValue<std::vector<Entity>>(central->entities()); },
      [this](const SharedValue<std::vector<Entity>>& entities) {
        for (const Entity& stored : *entities) {
          if (stored.id() != m_entity->id()) continue;
          m_entity.emplace(stored);
          rebuildCards();
          return;
        }
      });
}

// Defined here because the header only forward-declares Reaction, and the unique_ptr needs the
// full type to delete it.
PhotoOptionsBottomSheet::~PhotoOptionsBottomSheet() = default;

QCoro::Task<std::optional<PhotoSource>> PhotoOptionsBottomSheet::show(QWidget* context,
                                                                      Options options) {
  // Capturing by reference works because both parameters live in the coroutine's frame, which
  // outlasts the wait below.
  auto showing = showStupidBottomSheet(
      [&] { return new PhotoOptionsBottomSheet(std::move(options), context); }, context);
  const QVariant result = co_await std::move(showing);
  // A dismissed sheet gives an invalid variant. A valid one holds the int that closeWith() put in,
  // so the two conversions have to stay in step.
  if (!result.isValid()) co_return std::nullopt;
  co_return static_cast<PhotoSource>(result.toInt());
}

// Changing the grid's fixed height can resize the sheet again. This settles, because the grid's
// height depends only on the width and the number of cards.
void PhotoOptionsBottomSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  static_cast<PhotoCardGrid*>(m_grid)->fitTo(width() - 2 * kEditorSheetPadding);
  m_cover->setGeometry(coverArea());
  m_cover->raise();
}

QRect PhotoOptionsBottomSheet::coverArea() const {
  // Inset, so the dashed frame stays clear of the sheet's rounded corners.
  return rect().adjusted(kCoverInset, kCoverInset, -kCoverInset, -kCoverInset);
}

// Builds a card from the state at this moment. The card does not follow later changes of m_entity,
// so rebuildCards() makes new ones. The selection mark comes from the source the sheet was opened
// with.
QWidget* PhotoOptionsBottomSheet::makeCard(CardKind kind) {
  const AppLocalizations& texts = AppLocalizations::of(parentWidget() ? parentWidget() : this);
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(parentWidget() ? parentWidget() : this);
  const AppTheme& theme = ThemeProvider::themeOf(parentWidget() ? parentWidget() : this);
  QWidget* picture = nullptr;
  QString label;
  bool selected = false;
  std::function<void()> onTap;
  // Keeps a missing address missing, instead of turning it into an empty string that would count
  // as a picture address.
  const auto url = [](const std::optional<std::string>& address) -> std::optional<QString> {
    if (!address) return std::nullopt;
    return QString::fromStdString(*address);
  };
  switch (kind) {
    case CardKind::icon:
      picture = new IconGroupCircle;
      label = texts.entityIconLabel();
      selected = m_options.selectedSource == PhotoSource::icon;
      onTap = [this] { closeWith(PhotoSource::icon); };
      break;
    case CardKind::contact:
      picture = new CirclePicture(
          {.radius = kPhotoCardRadius,
           .fill = withOpacity(colors.onSurface, 0.1),
           .pictureUrl = url(m_entity->getPhotoUrlForSource(PhotoSource::contact))});
      label = localizedLabel(PhotoSource::contact, texts);
      selected = m_options.selectedSource == PhotoSource::contact;
      onTap = [this] { closeWith(PhotoSource::contact); };
      break;
    case CardKind::uploaded:
      picture = new CirclePicture({.radius = kPhotoCardRadius,
                                   .fill = withOpacity(colors.onSurface, 0.1),
                                   .glyph = QStringLiteral("photo_camera"),
                                   .glyphSize = 24,
                                   .glyphColor = Qt::white,
                                   .glyphOverPicture = true,
                                   .pictureUrl = url(m_entity->photoUrl())});
      label = texts.entityUiPhotoUploaded();
      selected = m_options.selectedSource == PhotoSource::custom;
      onTap = [this] { closeWith(PhotoSource::custom); };
      break;
    // This card is never marked as selected, even when the source is `custom` but nothing has been
    // uploaded. Its tap does not close the sheet by itself; that happens in finishUpload() once a
    // picture is stored.
    case CardKind::pick:
      picture = new CirclePicture({.radius = kPhotoCardRadius,
                                   .fill = withOpacity(colors.onSurface, 0.1),
                                   .glyph = QStringLiteral("photo_camera"),
                                   .glyphSize = 32,
                                   .glyphColor = withOpacity(colors.onSurface, 0.5)});
      label = texts.entityUiPickImage();
      onTap = [this] { startDetached(pickImage()); };
      break;
  }
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(4, 4, 4, 4);
  stack->setSpacing(kPhotoCardLabelGap);
  // This stretch and the one after the caption share the spare height, so picture and caption stay
  // in the middle of whatever height the grid gives the card.
  stack->addStretch();
  stack->addWidget(picture, 0, Qt::AlignHCenter);
  auto* caption = new QLabel(label);
  caption->setObjectName("PhotoCardLabel");
  caption->setAlignment(Qt::AlignCenter);
  caption->setFont(theme.bodyMedium.font(theme.fontFamily));
  QPalette palette = caption->palette();
  palette.setColor(QPalette::WindowText, colors.onSurface);
  caption->setPalette(palette);
  stack->addWidget(caption);
  stack->addStretch();
  return new SelectionCard(content, selected, std::move(onTap));
}

// Derives the cards from m_sources and the current entity. With a contact link and an upload they
// are icon, contact, uploaded, pick; without the upload they are icon, contact, pick. m_kinds and
// m_cards share their indexes, so they must be filled together.
void PhotoOptionsBottomSheet::rebuildCards() {
  m_kinds.clear();
  const bool hasUpload = m_entity->photoUrl().has_value();
  for (const PhotoSource source : m_sources) {
    if (source == PhotoSource::icon)
      m_kinds.push_back(CardKind::icon);
    else if (source == PhotoSource::custom)
      m_kinds.push_back(hasUpload ? CardKind::uploaded : CardKind::pick);
    else
      m_kinds.push_back(CardKind::contact);
  }
  // A further pick card, so an uploaded picture can be replaced.
  if (hasUpload) m_kinds.push_back(CardKind::pick);
  std::vector<QWidget*> widgets;
  m_cards.clear();
  for (const CardKind kind : m_kinds) {
    auto* card = static_cast<SelectionCard*>(makeCard(kind));
    m_cards.push_back(card);
    widgets.push_back(card);
  }
  // The old cards are deleted in this call. By now m_cards holds only the new ones.
  static_cast<PhotoCardGrid*>(m_grid)->setCards(std::move(widgets));
}

// Asks the nearest modal entry above the sheet first, because a sheet that is closing can still be
// visible. Without such an entry, plain visibility decides.
bool PhotoOptionsBottomSheet::isShown() const {
  for (const QWidget* up = parentWidget(); up; up = up->parentWidget())
    if (const auto* entry = qobject_cast<const ModalEntry*>(up)) return !entry->isClosing();
  return isVisible();
}

void PhotoOptionsBottomSheet::setDragging(bool dragging) {
  m_isDragging = dragging;
  m_cover->setVisible(dragging);
  if (dragging) {
    m_cover->setGeometry(coverArea());
    m_cover->raise();
  }
}

void PhotoOptionsBottomSheet::closeWith(PhotoSource source) {
  // The source travels as an int, which show() turns back into a PhotoSource.
  ModalEntry::closeFrom(this, int(source));
}

bool PhotoOptionsBottomSheet::allowDropSession(const QMimeData& data,
                                               Qt::DropActions allowed) const {
  return allowPictureDrop(data, allowed);
}

QCoro::Task<> PhotoOptionsBottomSheet::onPerformDrop(const QMimeData& data) {
  // Read while the drop's data still exists: the task runs this far at once.
  std::optional<RetrievedFile> file = retrieveFileFromItem(data);
  if (!file) co_return;
  QPointer<PhotoOptionsBottomSheet> self(this);
  // Gives control back to the event loop, so the drop event is finished before the upload begins.
  // The sheet may be deleted in the meantime, hence the check that follows.
  co_await afterNextFrame();
  if (!self) co_return;
  auto uploading = uploadAvatar(std::move(file));
  co_await std::move(uploading);
}

QCoro::Task<> PhotoOptionsBottomSheet::pickImage() {
  QPointer<PhotoOptionsBottomSheet> self(this);
  // Lives in the coroutine's frame, so the fallback picker is still there while the dialog is
  // open.
  FileDialogImagePicker fileDialog;
  ImagePicker& picker = m_services.picker ? *m_services.picker : fileDialog;
  auto picking = picker.pick(this, QSize());
  const std::optional<QString> path = co_await std::move(picking);
  // No path means that nothing was chosen, which ends the task without a message.
  if (!path || !self) co_return;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Could not read " + path->toStdString() + ": " +
                             file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  std::optional<StoredPicture> stored;
  try {
    // The suffix is .png whatever the chosen file is called, so each pick for the same entity uses
    // the same file name. A dropped file keeps its own extension instead.
    auto uploading = uploadEntityPicture(m_services, self.data(), *m_entity, std::move(bytes),
                                         QStringLiteral(".png"));
    stored = co_await std::move(uploading);
  } catch (const UndecodableImageError&) {
    // Nothing was stored; the user hears of it as of a failed upload.
  }
  if (!self) co_return;
  if (!stored) {
    if (isShown()) SnackBar::show(this, AppLocalizations::of(this).entityImageUploadError());
    co_return;
  }
  auto finishing = finishUpload(std::move(*stored));
  co_await std::move(finishing);
}

// Unlike pickImage(), this logs every failure derived from std::exception, and all of them give
// the user the same message.
QCoro::Task<> PhotoOptionsBottomSheet::uploadAvatar(std::optional<RetrievedFile> file) {
  if (!file) co_return;
  QPointer<PhotoOptionsBottomSheet> self(this);
  std::optional<StoredPicture> stored;
  try {
    const QString suffix = pictureExtension(file->name);
    auto uploading =
        uploadEntityPicture(m_services, self.data(), *m_entity, std::move(file->bytes), suffix);
    stored = co_await std::move(uploading);
    // An upload that gives no result is turned into an exception, so that it is logged and
    // reported by the handler below like the other failures.
    if (!stored) throw PictureUploadFailed();
  } catch (const std::exception& error) {
    VellLogger::error<PhotoOptionsBottomSheet>(
        kUploadFailed, {.error = LogError(error), .stackTrace = StackTrace::current()});
    // The failure is logged even when the sheet is gone, but the message needs a live sheet.
    // `self` is tested first because isShown() reads the sheet.
    if (self && isShown())
      SnackBar::show(this, AppLocalizations::of(this).entityImageUploadError());
    co_return;
  }
  if (!self) co_return;
  auto finishing = finishUpload(std::move(*stored));
  co_await std::move(finishing);
}

// Reports the stored file first, since it exists whether or not the entity can then be saved. The
// working entity takes the new picture before the save and gets the previous one back if the save
// is refused.
QCoro::Task<> PhotoOptionsBottomSheet::finishUpload(StoredPicture picture) {
  QPointer<PhotoOptionsBottomSheet> self(this);
  if (m_options.onStored) m_options.onStored(picture.path);
  // A real copy, because the emplace below destroys the entity inside m_entity, and a refused save
  // needs the old one again.
  const Entity previous = *m_entity;
  const Entity uploaded = previous.copyWith(
      {.photoUrl = picture.url.toStdString(), .photoSource = PhotoSource::custom});
  m_entity.emplace(uploaded);
  if (m_options.shouldSave) {
    auto saving = m_services.saveEntity(uploaded);
    const bool saved = co_await std::move(saving);
    if (!saved) {
      // The store refused it: the stored picture stays what it was.
      if (!self) co_return;
      m_entity.emplace(previous);
      rebuildCards();
      if (isShown()) SnackBar::show(this, AppLocalizations::of(this).entityEditSaveError());
      co_return;
    }
    m_services.recordPictureChanged();
  }
  if (m_options.onEntityChanged) m_options.onEntityChanged(uploaded);
  // A sheet that is already closing is not closed a second time.
  if (!self || !isShown()) co_return;
  rebuildCards();
  closeWith(PhotoSource::custom);
}

}  // namespace meridale
