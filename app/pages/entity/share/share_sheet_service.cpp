/*
 * Hands a share request to a service or, when none is provided, shows an in-app sheet with buttons
 * to copy the text, copy the image or save it. shareThrough picks the service; share builds the
 * sheet from what the request contains and waits until it is closed. A pressed button runs its
 * action to the end and then closes the sheet. The actions own copies of their data and hold the
 * sheet by a guarded pointer, because it can disappear while they wait.
 */
#include "app/pages/entity/share/share_sheet_service.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/kit/file_dialog.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "platform/share/share_clipboard.h"

namespace meridale {

namespace {

QCoro::Task<std::optional<QString>> askSavePath(QWidget* context, QString suggestedName) {
  // The sheet asking is gone: nothing is left to save.
  if (!context) co_return std::nullopt;
  const AppLocalizations& texts = AppLocalizations::of(context);
  // Guarded, because the dialog can be destroyed during the wait below.
  QPointer<QFileDialog> dialog = newFileDialog(
      context, QFileDialog::AcceptSave,
      {texts.entityShareSheetSaveImage(), texts.entitySaveButton(), texts.commonCancelAction()});
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(QStringLiteral("PNG (*.png)"));
  dialog->setDefaultSuffix(QStringLiteral("png"));
  // The suggestion is one path, split here into the folder to open and the name to select.
  const QFileInfo suggested(InAppShareService::suggestedSavePath(suggestedName));
  dialog->setDirectory(suggested.absolutePath());
  dialog->selectFile(suggested.fileName());
  dialog->open();
  const int code = co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog) co_return std::nullopt;
  const QStringList files = dialog->selectedFiles();
  // Deleted later rather than at once, since the coroutine may be resumed from within the dialog's
  // own signal.
  dialog->deleteLater();
  if (code != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
  co_return files.constFirst();
}

// Written whole or not at all: a refused write leaves no half file behind.
bool saveBytes(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // Stops at the first failure. Without the commit the temporary file is dropped, and a file
  // already at the path stays as it was.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Parameters live in the coroutine's frame, so they outlive the button that started it.
QCoro::Task<> runThenClose(QPointer<QWidget> sheet, std::function<QCoro::Task<>()> run) {
  // `run` can be a coroutine lambda that reads its captures from the closure, so the copy in this
  // frame must last until it has finished.
  co_await run();
  if (sheet) ModalEntry::closeFrom(sheet, true);
}

// The result points into the request and is valid only while its file list stays unchanged. The
// first PNG wins; null means there is none.
const ShareFile* pngOf(const ShareRequest& request) {
  for (const ShareFile& file : request.files)
    if (file.mimeType == ShareClipboard::kPngMimeType) return &file;
  return nullptr;
}

QCoro::Task<> saveThrough(InAppShareService::SavePathChooser choose, QPointer<QWidget> sheet,
                          ShareFile file, QString saveFailed) {
  QCoro::Task<std::optional<QString>> asking = choose(sheet, file.name);
  const std::optional<QString> path = co_await std::move(asking);
  // No path means the user cancelled, and nothing is shown then.
  if (path && !saveBytes(*path, file.bytes) && sheet) SnackBar::show(sheet, saveFailed);
}

}  // namespace

QString InAppShareService::suggestedSavePath(const QString& fileName, QString picturesFolder) {
  if (picturesFolder.isEmpty())
    picturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // A pictures folder that does not exist is replaced by the home folder.
  if (picturesFolder.isEmpty() || !QFileInfo(picturesFolder).isDir())
    picturesFolder = QDir::homePath();
  // Makes the compact moment readable: "meridale_ab_20251214T103044.123000.png" becomes
  // "meridale_ab_2025-12-14_10-30-44.png". The greedy first group keeps underscores in the stem,
  // the fraction is dropped, and a name of another form stays as it is.
  static const QRegularExpression kMoment(
      R"(^(.*)_(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})\.\d+\.png$)");
  QString name = QFileInfo(fileName).fileName();
  if (const auto m = kMoment.match(name); m.hasMatch())
    name = QStringLiteral("%1_%2-%3-%4_%5-%6-%7.png")
               .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5),
                    m.captured(6), m.captured(7));
  return QDir(picturesFolder).filePath(name);
}

InAppShareService::InAppShareService(SavePathChooser chooseSavePath, QObject* parent)
    : ShareService(parent), m_chooseSavePath(std::move(chooseSavePath)) {
  if (!m_chooseSavePath) m_chooseSavePath = askSavePath;
}

QCoro::Task<> InAppShareService::share(ShareRequest request, QObject* origin) {
  auto* context = qobject_cast<QWidget*>(origin);
  // Without a widget as origin there is nowhere to show the sheet, and the request is dropped.
  if (!context) co_return;
  const AppLocalizations& texts = AppLocalizations::of(context);
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const QString copied = texts.entityUiCopiedToClipboard();
  const QString saveFailed = texts.entityShareSheetSaveFailed();
  const ShareFile* png = pngOf(request);
  // A local copy, so that the builder captures the function and not the service.
  SavePathChooser choose = m_chooseSavePath;

  // `request` is captured by reference and `png` points into it. Both hold because this
  // coroutine's frame keeps the request until the sheet is closed.
  std::function<QWidget*()> builder = [=, &request] {
    auto* sheet = new QWidget(context);
    sheet->setObjectName("inAppShareSheet");
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 20, 16, 24);
    column->setSpacing(8);
    auto* title = new QLabel(request.subject.isEmpty() ? texts.entityUiShare() : request.subject);
    title->setWordWrap(true);
    title->setFont(theme.titleMedium.font(theme.fontFamily));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, theme.colors.onSurface);
    title->setPalette(palette);
    column->addWidget(title);
    column->addSpacing(4);
    QPointer<QWidget> owner = sheet;
    const auto add = [&](const char* name, const QString& label, const char* icon,
                         std::function<QCoro::Task<>()> run) {
      SecondaryButton::Options options;
      options.label = label;
      options.icon = QString::fromLatin1(icon);
      options.fillWidth = true;
      options.mainAxisAlignment = Qt::AlignLeft;
      options.onPressed = [owner, run] { return runThenClose(owner, run); };
      auto* button = new SecondaryButton(std::move(options));
      button->setObjectName(name);
      column->addWidget(button);
    };
    if (!request.text.isEmpty()) {
      add("copyText", texts.entityShareSheetCopyText(), "content_copy",
          [text = request.text, owner, copied]() -> QCoro::Task<> {
            ShareClipboard::writeText(text);
            if (owner) SnackBar::show(owner, copied);
            co_return;
          });
    }
    if (png) {
      add("copyImage", texts.entityShareSheetCopyImage(), "image",
          [bytes = png->bytes, owner, copied]() -> QCoro::Task<> {
            ShareClipboard::writePng(bytes);
            if (owner) SnackBar::show(owner, copied);
            co_return;
          });
      add("saveImage", texts.entityShareSheetSaveImage(), "save_alt",
          [file = *png, owner, choose, saveFailed] {
            return saveThrough(choose, owner, file, saveFailed);
          });
    }
    return sheet;
  };
  // Awaited through a local: g++ 12 destroys a temporary argument of a co_await twice.
  QCoro::Task<QVariant> sheet = showStupidBottomSheet(std::move(builder), context);
  co_await std::move(sheet);
}

// The environment's service comes first, then one found above the widget, then the in-app sheet.
// `environment` is a reference and is read only before the wait.
QCoro::Task<> shareThrough(const ShareEnvironment& environment, QWidget* context,
                           ShareRequest request) {
  ShareService* service = environment.shareService;
  if (!service) service = AncestorLookup::find<ShareService>(context);
  // Lives in this frame, so the sharing must be awaited here: handing its task back unawaited
  // would destroy the service while its sheet is open.
  InAppShareService inApp;
  QCoro::Task<> sharing = (service ? service : &inApp)->share(std::move(request), context);
  co_await std::move(sharing);
}

}  // namespace meridale
