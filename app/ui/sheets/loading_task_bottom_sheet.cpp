/*
 * Follows one upload from its first snapshot to the value the sheet closes with. Signals from the
 * task land in onSnapshot and onStreamFailed, which store the snapshot and call refresh; refresh
 * asks situation() which case holds and redraws title, picture, message and button from it.
 * Success queues runFollowUp, which awaits the caller's work and closes the surrounding modal
 * entry with its result. Cancel closes it with an invalid value instead. The state fields must
 * therefore be set before refresh runs, and both coroutines check that the sheet still exists
 * after they wait.
 */
#include "app/ui/sheets/loading_task_bottom_sheet.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr const char* kFollowUpFailed = "Additional action failed during upload";
constexpr QMargins kUploadSheetPadding(24, 24, 24, 24);
constexpr int kSheetTitleGap = 24;
constexpr int kButtonGap = 16;
constexpr int kBodyTextGap = 16;
constexpr double kProgressStroke = 4;
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);

// Returned without a parent; the layout it is added to gives it one. The colour goes through the
// palette's WindowText role, which QLabel uses for plain text.
QLabel* centredLabel(const QFont& font, const QColor& color) {
  auto* label = new QLabel;
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

// The uploaded picture as a round avatar under a ring showing the share of bytes sent; a
// spinner turns instead while the total is not known.
class UploadPreview : public QWidget {
 public:
  UploadPreview(const QByteArray& bytes, QColor ring, QColor placeholder)
      : m_ring(ring), m_placeholder(placeholder) {
    setFixedSize(LoadingTaskBottomSheet::kPreviewSize, LoadingTaskBottomSheet::kPreviewSize);
    // Bytes that cannot be decoded leave the image null, and paintEvent then fills the circle with
    // the placeholder colour.
    m_picture.loadFromData(bytes);
    m_spinner = new Spinner(ring, this);
    m_spinner->setGeometry(rect());
  }

  // The share of bytes sent, or none while it is not known.
  void setProgress(std::optional<double> progress) {
    // An empty value and the spinner go together: paintEvent draws no ring without a value, so the
    // two never overlap.
    m_progress = progress;
    m_spinner->setVisible(!progress);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double r = LoadingTaskBottomSheet::kAvatarRadius;
    const QRectF avatar(QRectF(rect()).center() - QPointF(r, r), QSizeF(2 * r, 2 * r));
    QPainterPath circle;
    circle.addEllipse(avatar);
    if (m_picture.isNull()) {
      painter.fillPath(circle, m_placeholder);
    } else {
      // Covers the circle, cropped to its centre like a round avatar.
      const QSizeF size =
          QSizeF(m_picture.size()).scaled(avatar.size(), Qt::KeepAspectRatioByExpanding);
      // A 400x200 picture scaled to cover the 100x100 avatar becomes 200x100; centring it puts 50
      // pixels outside the circle on either side, where the clip cuts them off.
      const QRectF target(avatar.center() - QPointF(size.width() / 2, size.height() / 2), size);
      painter.setClipPath(circle);
      painter.drawImage(target, m_picture);
      painter.setClipping(false);
    }
    if (!m_progress) return;
    // The pen straddles its path, so half the stroke is taken off each side to keep the ring
    // inside the widget. With a size of 104 and a stroke of 4 the ring covers radii 48 to 52, over
    // the outer 2 pixels of the avatar.
    const double inset = kProgressStroke / 2;
    QPen pen(m_ring, kProgressStroke);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Clamped so that a count beyond the total cannot draw more than a full turn. Half the bytes
    // give 180 degrees, passed on as -2880 sixteenths; the minus sign makes the ring grow
    // clockwise from the top.
    const double sweep = std::clamp(*m_progress, 0.0, 1.0) * 360;
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 90 * 16,
                    int(-sweep * 16));
  }

 private:
  QImage m_picture;
  QColor m_ring, m_placeholder;
  std::optional<double> m_progress;
  Spinner* m_spinner;
};

// Builds all the widgets first and listens to the task last, because onSnapshot and refresh use
// every one of them.
LoadingTaskBottomSheet::LoadingTaskBottomSheet(QWidget* context, std::shared_ptr<UploadTask> task,
                                               QByteArray bytes, FollowUp followUp)
    : m_context(context), m_task(std::move(task)), m_followUp(std::move(followUp)) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& texts = AppLocalizations::of(context);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kUploadSheetPadding);
  column->setSpacing(0);
  m_title = centredLabel(theme.titleLarge.font(theme.fontFamily), theme.titleLarge.color);
  m_title->setObjectName("UploadTitle");
  column->addWidget(m_title);
  column->addSpacing(kSheetTitleGap);

  // One picture slot (an icon or the preview) above one message.
  auto* pictureSlot = new QWidget;
  m_body = new QStackedLayout(pictureSlot);
  m_icon = new KitIcon({}, kIconSize);
  m_preview = new UploadPreview(bytes, theme.colors.primary, theme.colors.surfaceContainerHigh);
  m_body->addWidget(m_icon);
  m_body->addWidget(m_preview);
  auto* pictureRow = new QHBoxLayout;
  pictureRow->addStretch();
  pictureRow->addWidget(pictureSlot);
  pictureRow->addStretch();
  column->addLayout(pictureRow);
  column->addSpacing(kBodyTextGap);
  m_message = centredLabel(theme.bodyMedium.font(theme.fontFamily), theme.colors.onSurface);
  m_message->setObjectName("UploadMessage");
  column->addWidget(m_message);

  column->addSpacing(kButtonGap);
  SecondaryButton::Options cancelOptions;
  cancelOptions.label = texts.commonTaskCancelAction();
  cancelOptions.fillWidth = true;
  cancelOptions.onPressed = [this] { return cancel(); };
  m_cancel = new SecondaryButton(std::move(cancelOptions));
  m_cancel->setObjectName("UploadCancel");
  column->addWidget(m_cancel);

  // The sheet is the context object of both connections, so neither handler is called once it has
  // been destroyed, even if others keep the task alive.
  m_subscriber = connect(m_task.get(), &UploadTask::snapshot, this,
                         [this](const UploadSnapshot& snapshot) { onSnapshot(snapshot); });
  m_streamFailure = connect(m_task.get(), &UploadTask::failed, this, [this] { onStreamFailed(); });
  // A task that moved on before the sheet listened, such as a path refused at once, is shown
  // as it is; a fresh one shows nothing until its first snapshot.
  const UploadSnapshot now = m_task->current();
  // A task already in error, or running with 10 bytes sent, goes through onSnapshot; one running
  // with 0 bytes leaves m_snapshot empty, and situation() answers noSnapshot.
  if (now.state != UploadState::running || now.bytesTransferred > 0) {
    onSnapshot(now);
  } else {
    refresh();
  }
}

LoadingTaskBottomSheet::~LoadingTaskBottomSheet() {
  // Qt itself would cut these only in the QObject destructor, after the members the handlers use
  // are gone.
  disconnect(m_subscriber);
  disconnect(m_streamFailure);
}

// Derived on each call and never stored, so it cannot disagree with the fields it reads. The
// follow-up's flags count only once the snapshot says success.
UploadSheetSituation LoadingTaskBottomSheet::situation() const {
  if (!m_snapshot) return UploadSheetSituation::noSnapshot;
  switch (m_snapshot->state) {
    case UploadState::running:
      return UploadSheetSituation::running;
    case UploadState::paused:
      return UploadSheetSituation::paused;
    case UploadState::canceled:
      return UploadSheetSituation::canceled;
    case UploadState::error:
      return UploadSheetSituation::error;
    case UploadState::success:
      break;
  }
  // Tested before the error and before done: until runFollowUp clears the flag, the sheet counts
  // as working.
  if (m_busy) return UploadSheetSituation::followUpRunning;
  if (m_followUpError) return UploadSheetSituation::followUpFailed;
  return UploadSheetSituation::done;
}

void LoadingTaskBottomSheet::onSnapshot(const UploadSnapshot& snapshot) {
  // Success starts the follow-up once; later snapshots cannot undo it.
  if (m_snapshot && m_snapshot->state == UploadState::success) return;
  // Any state but success can still be replaced, so a paused upload that resumes goes back to the
  // running view.
  m_snapshot = snapshot;
  if (snapshot.state != UploadState::success) {
    refresh();
    return;
  }
  // Set before refresh, or the sheet would show the finished state while the follow-up has yet to
  // start. The queued call below is dropped if the sheet is destroyed first.
  m_busy = true;
  refresh();
  // On the next turn: the sheet may not be open yet when the task had already succeeded.
  QMetaObject::invokeMethod(
      this, [this] { startDetached(runFollowUp()); }, Qt::QueuedConnection);
}

void LoadingTaskBottomSheet::onStreamFailed() {
  // The stream broke: the sheet shows the error instead of waiting on a task that has ended.
  if (m_snapshot && m_snapshot->state == UploadState::success) return;
  // Keeps the last known byte counts and changes only the state; with no snapshot yet, the task's
  // current one serves as the base.
  UploadSnapshot failed = m_snapshot.value_or(m_task->current());
  failed.state = UploadState::error;
  m_snapshot = failed;
  refresh();
}

// Awaits the follow-up, then closes the sheet with its result or leaves it open showing the
// failure.
QCoro::Task<> LoadingTaskBottomSheet::runFollowUp() {
  QPointer<LoadingTaskBottomSheet> self(this);
  // Copies: the sheet may be gone when the follow-up ends.
  FollowUp followUp = m_followUp;
  // Relies on copies of a completer sharing one state: what the follow-up completes through its
  // copy is what is read here.
  Completer<QVariant> completer = m_completer;
  std::exception_ptr failure;
  QVariant result;
  try {
    const QVariant value = co_await followUp(completer);
    // The first completion wins. A follow-up that completes with 7 and then returns an invalid
    // value still gives 7; the returned value only fills in when nothing was set.
    if (!completer.isCompleted()) completer.complete(value);
    result = co_await completer.future();
  } catch (...) {
    // Kept rather than handled here, so that the check for a vanished sheet comes first for
    // success and failure alike.
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Cleared before either refresh below, since situation() would otherwise go on reporting
  // followUpRunning.
  self->m_busy = false;
  if (failure) {
    QString text;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      text = QString::fromUtf8(error.what());
    } catch (...) {
      text = QStringLiteral("Unknown error");
    }
    VellLogger::error<LoadingTaskBottomSheet>(
        kFollowUpFailed,
        {.error = LogError(text.toStdString()), .stackTrace = StackTrace::current()});
    // The sheet stays open with this text in its message, and refresh brings the Cancel button
    // back as the way to close it.
    self->m_followUpError = text;
    self->refresh();
    co_return;
  }
  // Shows the completed state first, so that is what remains visible while the entry animates out.
  self->refresh();
  ModalEntry::closeFrom(self, result);
}

QCoro::Task<> LoadingTaskBottomSheet::cancel() {
  // Everything needed after the wait is copied into the coroutine's frame, because the sheet and
  // its members may be gone by then.
  QPointer<LoadingTaskBottomSheet> self(this);
  const std::shared_ptr<UploadTask> task = m_task;
  Completer<QVariant> completer = m_completer;
  co_await task->cancel();
  // A completer takes one value, and the follow-up may already have given it.
  if (!completer.isCompleted()) completer.complete(QVariant());
  if (self) ModalEntry::closeFrom(self, QVariant());
}

void LoadingTaskBottomSheet::refresh() {
  // Once the sheet has a parent it looks up theme and language from its own place; before that it
  // uses the opener's widget, or itself if that widget is gone.
  const QWidget* context = parentWidget() || !m_context ? this : m_context.data();
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& texts = AppLocalizations::of(context);
  const UploadSheetSituation now = situation();
  auto showIcon = [&](const char* glyph, QColor color) {
    m_icon->setGlyph(QString::fromLatin1(glyph));
    m_icon->setColor(color);
    m_body->setCurrentWidget(m_icon);
  };
  auto showPreview = [&] {
    const qint64 total = m_snapshot ? m_snapshot->totalBytes : 0;
    // A total below 1 means unknown, which also avoids dividing by zero and reading a missing
    // snapshot. 256 of 1024 bytes give 0.25, a quarter of the ring.
    m_preview->setProgress(total < 1 ? std::nullopt
                                     : std::optional(double(m_snapshot->bytesTransferred) / total));
    m_body->setCurrentWidget(m_preview);
  };
  const QColor iconColor = theme.colors.onSurface;
  switch (now) {
    case UploadSheetSituation::noSnapshot:
      m_title->setText(texts.shellUploadStateUnknown());
      showIcon("error_outline", iconColor);
      m_message->setText(texts.servicesUiUnknownError());
      break;
    case UploadSheetSituation::running:
    // The follow-up keeps the look of the upload, so on success only the Cancel button disappears.
    case UploadSheetSituation::followUpRunning:
      m_title->setText(texts.servicesUiUploading());
      showPreview();
      m_message->setText(texts.shellUploadWaitMessage());
      break;
    case UploadSheetSituation::paused:
      m_title->setText(texts.shellUploadStatePaused());
      showIcon("pause", iconColor);
      m_message->setText(texts.servicesUiUploadPaused());
      break;
    case UploadSheetSituation::canceled:
      m_title->setText(texts.shellUploadStateCanceled());
      showIcon("cancel", iconColor);
      m_message->setText(texts.servicesUiUploadCanceled());
      break;
    case UploadSheetSituation::error:
      m_title->setText(texts.servicesUiError());
      showIcon("error_outline", iconColor);
      m_message->setText(texts.servicesUiUploadError());
      break;
    case UploadSheetSituation::followUpFailed:
      m_title->setText(texts.servicesUiError());
      showIcon("error_outline", kRed);
      m_message->setText(texts.shellUploadErrorWithDetails(m_followUpError.value_or(QString())));
      break;
    case UploadSheetSituation::done:
      m_title->setText(texts.shellUploadStateWaiting());
      showIcon("check_circle", kGreen);
      m_message->setText(texts.servicesUiUploadComplete());
      break;
  }
  // Cancel while the upload has not succeeded; after a failed follow-up it is the way out.
  const bool leavable =
      now != UploadSheetSituation::followUpRunning && now != UploadSheetSituation::done;
  m_cancel->setVisible(leavable);
}

QCoro::Task<QVariant> showLoadingTaskBottomSheet(QWidget* context, std::shared_ptr<UploadTask> task,
                                                 QByteArray bytes,
                                                 LoadingTaskBottomSheet::FollowUp followUp) {
  // This function is no coroutine itself, so the exception leaves the call at once rather than
  // when the task is awaited.
  if (!context) throw std::invalid_argument("The upload sheet needs a view to be shown over");
  return showStupidBottomSheet(
      [&] {
        // Moves the arguments out of the enclosing call by reference, so the builder may run only
        // once and before that call returns.
        return new LoadingTaskBottomSheet(context, std::move(task), std::move(bytes),
                                          std::move(followUp));
      },
      context, {.barrierDismissible = false, .draggable = false});
}

}  // namespace meridale
