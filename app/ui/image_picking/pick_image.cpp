/*
 * Takes a picture from a file choice to bytes with a MIME type. pickImage awaits the picker,
 * checks the file's name, then has a worker thread read, decode and if necessary shrink the
 * contents. Failures travel as exceptions back to pickImage, which sorts them into kinds, prints
 * them and shows one alert. A widget may vanish during any of the waits, so the caller is held
 * through a guarded pointer and tested again before the alert.
 */
#include "app/ui/image_picking/pick_image.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>
#include <stdexcept>

#include "app/l10n/app_localizations.h"
#include "app/services/cloud_storage/picture_source.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/image_picking/image_picker.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/unhandled_error.h"

namespace meridale {

namespace {

constexpr const char* kUnsupportedFormat = "Image format is not supported.";
constexpr const char* kPermissionDenied = "Permission denied";
constexpr const char* kAccessDeniedCode = "photo_access_denied";
constexpr int kDialogMaxWidth = 400;

// Has its own type so that pickImage can tell a file that is no accepted picture from other
// failures and choose the matching text.
class UnsupportedImageFormat : public std::runtime_error {
 public:
  UnsupportedImageFormat() : std::runtime_error(kUnsupportedFormat) {}
};

// The still-image families the upload accepts, as MIME subtypes and reader formats.
bool isAcceptedSubtype(const QString& subtype) {
  // Matching the end serves both forms passed in: the MIME name "image/png" and the reader's bare
  // format "png" both end in "png".
  for (const char* accepted : {"jpg", "jpeg", "png", "gif", "bmp"})
    if (subtype.endsWith(QLatin1String(accepted))) return true;
  return false;
}

// The file's name must say it is one of the accepted pictures ...
void checkExtension(const QString& path) {
  // MatchExtension judges the name without opening the file. For example, "notes.txt" fails the
  // "image/" prefix, "a.webp" passes it but fails the subtype test, and an unknown extension gives
  // the default type.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  if (type.isDefault() || !type.name().startsWith(QLatin1String("image/")) ||
      !isAcceptedSubtype(type.name()))
    throw UnsupportedImageFormat();
}

// ... and its bytes must really be one. Pictures larger than the limit are decoded smaller
// and encoded again: desktop file dialogs hand over the file as it is. A file that would take
// long to decode is refused, and the decoding stops once `cancel` is set.
PickedImage readImage(const QString& path, std::shared_ptr<const std::atomic_bool> cancel) {
  // Runs on a worker thread, so it must not touch widgets; it works only on the path, the bytes
  // and the shared flag.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Could not read " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  QByteArray contents = file.readAll();
  if (hasTooManyScans(contents)) throw UnsupportedImageFormat();
  // Declared before the reader, which keeps a pointer to it, so that the reader is destroyed
  // first.
  PictureSource source(contents, QDeadlineTimer(kPictureDecodeBudget), std::move(cancel));
  QImageReader reader(&source);
  // The reader has a device and no file name, so the format comes from the bytes: a PNG saved as
  // "a.jpg" passes checkExtension and is still reported as "png" here.
  const QString format = QString::fromLatin1(reader.format()).toLower();
  if (!reader.canRead() || !isAcceptedSubtype(format)) throw UnsupportedImageFormat();
  const QSize size = reader.size();
  const QSize limit(kPickedImageMaxPx, kPickedImageMaxPx);
  const bool tooLarge =
      size.isValid() && (size.width() > limit.width() || size.height() > limit.height());
  // The scaled size must be set before read(). A 4096x3072 picture becomes 2048x1536, and a
  // 1000x4096 one becomes 500x2048.
  if (tooLarge) reader.setScaledSize(size.scaled(limit, Qt::KeepAspectRatio));
  // The pixels are decoded even when the original bytes will be kept, which proves that the whole
  // picture can be read and not just its header.
  const QImage image = reader.read();
  // A decoder cut short may still return a partly filled image, so the source is asked as well.
  if (image.isNull() || source.stopped()) throw UnsupportedImageFormat();
  const bool jpeg = format == QLatin1String("jpeg") || format == QLatin1String("jpg");
  // A picture within the limit keeps its original bytes untouched. Both "jpg" and "jpeg" become
  // "image/jpeg"; the other formats are used as they are, such as "image/gif".
  PickedImage picked{path, contents, QStringLiteral("image/") + (jpeg ? "jpeg" : format)};
  if (tooLarge) {
    // Qt writes no GIF; a shrunk GIF or BMP becomes a PNG.
    picked.contents.clear();
    QBuffer out(&picked.contents);
    out.open(QIODevice::WriteOnly);
    // The quality of 90 applies to JPEG; -1 leaves PNG at Qt's default.
    image.save(&out, jpeg ? "JPEG" : "PNG", jpeg ? 90 : -1);
    picked.mimeType = jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("image/png");
  }
  return picked;
}

// Decodes on a worker so the window stays responsive; the decoding stops when `caller` goes.
QCoro::Task<PickedImage> readImageAside(QString path, QPointer<QWidget> caller) {
  // Shared ownership keeps the flag alive for the worker and the destroyed handler alike,
  // whichever lets go last.
  auto cancel = std::make_shared<std::atomic_bool>(false);
  QMetaObject::Connection gone;
  if (caller) gone = QObject::connect(caller, &QObject::destroyed, [cancel] { *cancel = true; });
  // The worker fills these two through references. They live in the coroutine frame, which is
  // suspended until the run ends, so they are read only after the worker has finished writing.
  std::optional<PickedImage> picked;
  std::exception_ptr failure;
  co_await QtConcurrent::run([&, cancel] {
    // QtConcurrent would replace an ordinary C++ exception with its own type. Carrying it as an
    // exception_ptr keeps the original, so the UnsupportedImageFormat handler in pickImage still
    // matches.
    try {
      picked = readImage(path, cancel);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // The caller usually outlives the decoding; without this each pick would leave another handler
  // attached to it.
  QObject::disconnect(gone);
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*picked);
}

// The colour goes into the palette's WindowText role, which QLabel uses for its text, and the
// object name lets the label be found later.
QLabel* dialogLabel(const QString& text, const AppTheme::TextStyle& style, const AppTheme& theme,
                    const QColor& color, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setFont(style.font(theme.fontFamily));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// Without a colour the button's foreground option stays unset; name becomes the button's object
// name.
struct DialogAction {
  QString label;
  std::optional<QColor> color;
  const char* name;
};

// An alert: title, text and a row of text buttons at the end; every action closes it.
QCoro::Task<> showAlert(QWidget* context, const QString& title, const QString& text,
                        const std::vector<DialogAction>& actions) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  auto* content = new QWidget;
  // Leaves 48 pixels of the window free, within 0 to 400: a window 360 wide gives 312, one 1000
  // wide gives 400, and one 30 wide gives 0.
  content->setFixedWidth(std::min(kDialogMaxWidth, std::max(0, context->window()->width() - 48)));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(16);
  column->addWidget(dialogLabel(title, theme.titleLarge, theme, theme.colors.onSurface, "title"));
  column->addWidget(
      dialogLabel(text, theme.bodyMedium, theme, theme.colors.onSurfaceVariant, "content"));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch();
  for (const DialogAction& action : actions) {
    VellTextButton::Options options;
    options.foregroundColor = action.color;
    // The handler holds the content weakly, so a press arriving after the content is gone does
    // nothing.
    QPointer<QWidget> owner = content;
    options.onPressed = [owner] {
      if (owner) ModalEntry::closeFrom(owner, true);
    };
    auto* button = new VellTextButton(new QLabel(action.label), std::move(options));
    button->setObjectName(action.name);
    row->addWidget(button);
  }
  column->addLayout(row);

  ModalEntry::Options options;
  options.panel.shape = Decoration::Shape::roundedSuperellipse;
  options.panel.radii = {16, 16, 16, 16};
  options.panel.color = theme.colors.surfaceContainerHigh;
  co_await ModalDialog::show(context, content, std::move(options));
}

// noquote keeps the line breaks of the stack trace, which qDebug would otherwise print as escapes.
void printFailure(const std::exception_ptr& failure) {
  const UnhandledError described = describeUnhandledError({}, failure);
  qDebug().noquote() << QString::fromStdString(described.message);
  qDebug().noquote() << QString::fromStdString(described.stackTrace.toString());
}

}  // namespace

QCoro::Task<std::optional<PickedImage>> pickImage(QWidget* context, ImagePicker* picker) {
  QPointer<QWidget> caller = context;
  // Lives in the coroutine frame, so it outlasts the awaited pick even though source is only a
  // reference to it.
  FileDialogImagePicker fileDialog;
  ImagePicker& source = picker ? *picker : fileDialog;
  // C++ forbids co_await inside a catch handler, so the handlers only record what happened and the
  // alert is awaited after the try block.
  std::exception_ptr failure;
  bool accessDenied = false;
  bool notAPicture = false;
  try {
    const std::optional<QString> path =
        co_await source.pick(context, QSize(kPickedImageMaxPx, kPickedImageMaxPx));
    if (!path) co_return std::nullopt;
    checkExtension(*path);
    // Awaiting here, rather than returning the task, makes the worker's exception surface inside
    // this try block.
    co_return co_await readImageAside(*path, caller);
  } catch (const ImagePickerError& error) {
    failure = std::current_exception();
    accessDenied = error.code() == kAccessDeniedCode;
  } catch (const UnsupportedImageFormat&) {
    failure = std::current_exception();
    notAPicture = true;
  } catch (...) {
    failure = std::current_exception();
  }
  printFailure(failure);
  // The failure has already been printed; with the caller gone or hidden there is no place for an
  // alert, so it ends like a cancelled choice.
  if (!caller || !caller->isVisible()) co_return std::nullopt;
  const AppLocalizations& texts = AppLocalizations::of(caller);
  QString title = texts.commonErrorTitle();
  QString text =
      notAPicture ? texts.entityUiPickImageNotAPicture() : texts.entityUiPickImageError();
  std::vector<DialogAction> actions(1);
  actions[0].label = texts.entityUiDismiss();
  actions[0].name = "dismiss";
  // A refused access replaces both the title and the text chosen above and gives the single
  // dismiss button its own colour.
  if (accessDenied) {
    qDebug().noquote() << kPermissionDenied;
    // "Go to settings" is left out: this desktop has no photo permission to grant.
    title = texts.entityUiPermissionDenied();
    text = texts.entityUiPhotoPermissionMessage();
    actions[0].color = ThemeProvider::colorSchemeOf(caller).secondary;
  }
  co_await showAlert(caller, title, text, actions);
  co_return std::nullopt;
}

}  // namespace meridale
