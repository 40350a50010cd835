/*
 * Covers its parent with a pointer-blocking layer that holds one centred alert panel. Showing and
 * hiding the notice puts a blur on the backdrop and takes it off, and the destructor takes it off
 * too. The two callbacks go straight to the panel's buttons; nothing here hides the notice when
 * one is pressed.
 */
#include "app/ui/update/update_notice.h"

#include <QEvent>
#include <QGraphicsBlurEffect>

#include "app/l10n/app_localizations.h"
#include "app/ui/update/alert_panel.h"

namespace meridale {

namespace {

constexpr int kMargin = 24;

bool isPointerEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

UpdateNotice::UpdateNotice(QWidget* backdrop, std::function<void()> onDismiss,
                           std::function<void()> onUpdate, QWidget* parent)
    : QWidget(parent), m_backdrop(backdrop) {
  const AppLocalizations& l10n = AppLocalizations::of(parent);
  m_alert = new AlertPanel(l10n.shellUpdateAvailableTitle(), l10n.shellUpdateAvailableMessage(),
                           {{l10n.commonDismissAction(), std::move(onDismiss)},
                            {l10n.shellUpdateAction(), std::move(onUpdate)}},
                           this);
}

// Needed when the notice is destroyed while visible: by the time the base destructor runs, the
// hideEvent() override is no longer called.
UpdateNotice::~UpdateNotice() { blurBackdrop(false); }

void UpdateNotice::blurBackdrop(bool on) {
  if (!m_backdrop) return;
  if (!on) {
    // Removes only a blur, leaving an effect of another kind in place. Setting null deletes the
    // effect, which the widget owns.
    if (qobject_cast<QGraphicsBlurEffect*>(m_backdrop->graphicsEffect()))
      m_backdrop->setGraphicsEffect(nullptr);
    return;
  }
  auto* blur = new QGraphicsBlurEffect;
  // Qt's radius spans about two standard deviations of the Gaussian.
  blur->setBlurRadius(2 * kBlurSigma);
  blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
  m_backdrop->setGraphicsEffect(blur);
}

void UpdateNotice::resizeEvent(QResizeEvent*) {
  const int width = qMin(AlertPanel::kMaxWidth, this->width() - 2 * kMargin);
  // heightForWidth() gives -1 for a widget whose height does not depend on its width; the size
  // hint then serves. In a window 300 wide the panel gets at most 300 - 48 = 252.
  const int height = m_alert->heightForWidth(width) > 0 ? m_alert->heightForWidth(width)
                                                        : m_alert->sizeHint().height();
  m_alert->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void UpdateNotice::showEvent(QShowEvent*) { blurBackdrop(true); }

void UpdateNotice::hideEvent(QHideEvent*) { blurBackdrop(false); }

bool UpdateNotice::event(QEvent* event) {
  // Nothing below the notice can be pointed at while it shows.
  if (isPointerEvent(event->type())) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace meridale
