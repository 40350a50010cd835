/*
 * Builds the dialogs that follow a share action and waits until they are closed. Each public
 * function makes its content widget and passes it to showDismissDialog, which wraps it in an alert
 * panel with one button and shows that as a modal. Themes and texts are read before the wait, so
 * no reference to them is used after it.
 */
#include "app/pages/entity/share/share_dialogs.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/update/alert_panel.h"

namespace meridale {

namespace {

constexpr int kMessageBoxMaxHeight = 240;
constexpr int kPreviewSide = 128;

// A dialog whose one "Dismiss" button closes it.
QCoro::Task<> showDismissDialog(QWidget* context, const QString& title, QWidget* content,
                                bool dismissible) {
  const AppLocalizations& texts = AppLocalizations::of(context);
  // The button's action is built before the panel exists, so it shares a holder that is filled
  // just below. The guarded pointer turns null when the panel is destroyed, and a late press then
  // does nothing.
  auto panel = std::make_shared<QPointer<QWidget>>();
  std::vector<AlertPanel::Action> actions;
  actions.push_back({texts.entityUiDismiss(), [panel] {
                       if (*panel) ModalEntry::closeFrom(*panel, {});
                     }});
  // `title` is a reference and is read here, before the first wait, so a caller's temporary string
  // lives long enough.
  auto* alert = new AlertPanel(title, content, std::move(actions), context);
  *panel = alert;
  ModalEntry::Options options;
  options.dismissible = dismissible;
  options.panel.radii = {AlertPanel::kRadius, AlertPanel::kRadius, AlertPanel::kRadius,
                         AlertPanel::kRadius};
  QCoro::Task<QVariant> dialog = ModalDialog::show(context, alert, std::move(options));
  co_await std::move(dialog);
}

// The picture in a thin rounded border.
class BorderedPreview : public QWidget {
 public:
  explicit BorderedPreview(QImage image) : m_image(std::move(image)) {
    setFixedSize(kPreviewSide, kPreviewSide);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A pen of width 1 is centred on its path: moved in by half a pixel, the border covers the
    // outermost pixels and is not cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The whole picture stays visible: 200 by 400 becomes 64 by 128 and is drawn from x = (128 -
    // 64) / 2 = 32.
    const QImage fitted = m_image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0),
                      fitted);
    painter.setPen(QPen(ThemeProvider::colorSchemeOf(this).outlineVariant, 1));
    painter.drawRect(box);
  }

 private:
  QImage m_image;
};

}  // namespace

QCoro::Task<> showCopiedTextDialog(QWidget* context, QString message) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  auto* text = new QLabel(message);
  text->setObjectName("copiedMessage");
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont font(theme.fontFamily);
  font.setPixelSize(12);
  text->setFont(font);
  QPalette palette = text->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onSurfaceVariant);
  text->setPalette(palette);
  auto* box = new QScrollArea;
  box->setWidget(text);
  // The label follows the width of the viewport, so long text wraps there and scrolls downwards.
  box->setWidgetResizable(true);
  box->setFrameShape(QFrame::NoFrame);
  box->viewport()->setAutoFillBackground(false);
  box->setMaximumHeight(kMessageBoxMaxHeight);
  box->setMinimumWidth(280);
  const QString title = AppLocalizations::of(context).entityUiCopiedToClipboard();
  QCoro::Task<> dialog = showDismissDialog(context, title, box, true);
  co_await std::move(dialog);
}

QCoro::Task<> showCopiedImageDialog(QWidget* context, QByteArray png) {
  QImage image;
  // Bytes that do not decode leave a null image, and the preview then shows just its border.
  image.loadFromData(png, "PNG");
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto* preview = new BorderedPreview(std::move(image));
  preview->setObjectName("copiedImage");
  row->addWidget(preview, 0, Qt::AlignCenter);
  const QString title = AppLocalizations::of(context).entityUiCopiedToClipboard();
  QCoro::Task<> dialog = showDismissDialog(context, title, holder, true);
  co_await std::move(dialog);
}

QCoro::Task<> showShareCardErrorDialog(QWidget* context) {
  const AppLocalizations& texts = AppLocalizations::of(context);
  const AppTheme& theme = ThemeProvider::themeOf(context);
  auto* text = new QLabel(texts.entityUiShareCardError());
  text->setObjectName("shareCardError");
  text->setWordWrap(true);
  QFont font(theme.fontFamily);
  font.setPixelSize(14);
  text->setFont(font);
  QPalette palette = text->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onSurfaceVariant);
  text->setPalette(palette);
  QCoro::Task<> dialog = showDismissDialog(context, texts.servicesUiError(), text, false);
  co_await std::move(dialog);
}

}  // namespace meridale
