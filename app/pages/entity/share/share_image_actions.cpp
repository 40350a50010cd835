// The image actions of the share sheets: render a card off screen, then copy or share it.
#include <QDebug>
#include <QPointer>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/share/bulk_entity_tag_passport_card.h"
#include "app/pages/entity/share/entity_passport_card.h"
#include "app/pages/entity/share/entity_passport_utils.h"
#include "app/pages/entity/share/share_dialogs.h"
#include "app/pages/entity/share/share_sheet_service.h"
#include "app/pages/entity/share/widget_renderer.h"
#include "app/services/stats/stat_service.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/time_controls/time_controls.h"
#include "platform/share/share_clipboard.h"

namespace meridale {

namespace {

ShareMethod methodOf(bool copyToClipboard) {
  return copyToClipboard ? ShareMethod::copy : ShareMethod::share;
}

// The guarded pointer covers a widget destroyed during a wait, the visibility check one that was
// merely hidden.
bool stillShown(const QPointer<QWidget>& context) { return context && context->isVisible(); }

// The moment the sheet shows: its custom one, else now.
std::int64_t momentOf(const TimeControlsStore* store) {
  // A store marked custom but without a date falls through to now.
  if (store && store->isCustom())
    if (const auto custom = store->customDateTime()) return custom->instantMs;
  return EntityPassportUtils::nowMs();
}

// The card as a PNG; a failed render is logged and shown to the user, and gives none.
QCoro::Task<std::optional<QByteArray>> renderOrReport(std::function<QWidget*(QWidget*)> build,
                                                      QWidget* context, QPointer<QWidget> caller) {
  QCoro::Task<RenderedImage> rendering = WidgetRenderer::createImageFromWidget(build, context);
  RenderedImage image = co_await std::move(rendering);
  // The dialog is awaited as well, so the caller learns of the failure only after it has been
  // closed. Without a visible widget the log line is all that remains.
  if (!image.bytes) {
    qDebug().noquote() << EntityPassportUtils::kFailedToShareCardImage;
    if (stillShown(caller)) {
      QCoro::Task<> dialog = showShareCardErrorDialog(caller);
      co_await std::move(dialog);
    }
  }
  std::optional<QByteArray> png = std::move(image.bytes);
  co_return png;
}

}  // namespace

// Renders first and touches the clipboard or a share service only with a finished picture. The
// texts that need the widget are read before the first wait, since the widget may be gone
// afterwards.
QCoro::Task<> EntityPassportUtils::onShareCardImage(QWidget* context, Entity entity,
                                                    bool copyToClipboard,
                                                    ShareEnvironment environment,
                                                    TimeControlsStore* store) {
  QPointer<QWidget> caller = context;
  QPointer<TimeControlsStore> sheetStore = store;
  const AppLocalizations& texts = AppLocalizations::of(context);
  const QString copied = texts.entityUiCopiedToClipboard();
  const QString subject = texts.entityUiShareSubject(shareName(entity));
  // Fixed before rendering, so the message gives the moment at which the action was started even
  // if the store moves on meanwhile.
  const std::int64_t moment = momentOf(store);

  // Captures by reference: the entity, the environment and the guarded store live in this
  // coroutine's frame, which outlasts the awaited rendering.
  const std::function<QWidget*(QWidget*)> build = [&](QWidget* parent) -> QWidget* {
    EntityPassportCardParams params;
    params.showDetails = true;
    params.rounded = false;
    // Null if the store was destroyed in the meantime, and the card then shows the present moment.
    params.store = sheetStore;
    return new EntityPassportCard(entity, params, environment, parent);
  };
  QCoro::Task<std::optional<QByteArray>> rendering = renderOrReport(build, context, caller);
  const std::optional<QByteArray> png = co_await std::move(rendering);
  // The failure has been reported by now, and a picture that was never made is not counted as
  // shared.
  if (!png) co_return;
  if (copyToClipboard) {
    ShareClipboard::writePng(*png);
    // The picture is written either way; just the confirmation needs the widget.
    if (stillShown(caller)) SnackBar::show(caller, copied);
  } else {
    ShareRequest request;
    request.text = constructEntityShareMessage(entity, SettingsBox(*environment.settings), moment);
    request.subject = subject;
    // The name carries the present time, not the moment shown: a card set to another day still
    // gets the time of its export.
    request.files.push_back({*png, imageFileName(QString::fromStdString(entity.id()), nowMs()),
                             ShareClipboard::kPngMimeType});
    QCoro::Task<> sharing = shareThrough(environment, caller, std::move(request));
    co_await std::move(sharing);
  }
  // Reached after copying and after the sharing task has ended. That task gives no result, so the
  // statistic does not depend on what was chosen in it.
  QCoro::Task<> logging = StatService::logShare(ShareContentType::entityCardImage, entity.id(),
                                                methodOf(copyToClipboard));
  co_await std::move(logging);
}

QCoro::Task<> EntityPassportUtils::onShareBulkTagCardImage(QWidget* context,
                                                           std::vector<std::string> tags,
                                                           std::vector<Entity> entities,
                                                           bool copyToClipboard,
                                                           ShareEnvironment environment) {
  QPointer<QWidget> caller = context;
  const AppLocalizations& texts = AppLocalizations::of(context);
  // One tag gives its own name; none or several give the general wording.
  const QString subject = texts.entityUiShareSubject(
      tags.size() == 1 ? QString::fromStdString(tags.front()) : texts.entityUiMultipleTags());

  const std::function<QWidget*(QWidget*)> build = [&](QWidget* parent) -> QWidget* {
    return new BulkEntityTagPassportCard(tags, entities, environment, parent);
  };
  QCoro::Task<std::optional<QByteArray>> rendering = renderOrReport(build, context, caller);
  const std::optional<QByteArray> png = co_await std::move(rendering);
  if (!png) co_return;
  if (copyToClipboard) {
    ShareClipboard::writePng(*png);
    if (stillShown(caller)) {
      QCoro::Task<> dialog = showCopiedImageDialog(caller, *png);
      co_await std::move(dialog);
    }
  } else {
    // The tags "work" and "family" give the stem "work_family". The request gets no text, so the
    // in-app sheet offers just the image actions for it.
    QStringList stem;
    for (const std::string& tag : tags) stem << QString::fromStdString(tag);
    ShareRequest request;
    request.subject = subject;
    request.files.push_back(
        {*png, imageFileName(stem.join("_"), nowMs()), ShareClipboard::kPngMimeType});
    QCoro::Task<> sharing = shareThrough(environment, caller, std::move(request));
    co_await std::move(sharing);
  }
  QCoro::Task<> logging = StatService::logShare(ShareContentType::bulkTagCardImage,
                                                shareItemIdOfTags(tags), methodOf(copyToClipboard));
  co_await std::move(logging);
}

}  // namespace meridale
