/*
 * Shows a child widget and keeps an overlay entry in step with a controller, whose view state
 * changes create or destroy the entry. In inline mode the entry is a child of this widget and is
 * opened after the first frame; otherwise it goes into the OverlayHost. The controller comes from
 * the settings or is made here, and only one made here is disposed and deleted. Closing hands the
 * keyboard focus back to the opener if it was inside the entry.
 */
#include "app/ui/anchored_overlay/anchored_overlay.h"

#include <QApplication>
#include <QVBoxLayout>

#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/overlay/overlay_host.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

AnchoredOverlay::AnchoredOverlay(Settings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_controller(m_settings.controller) {
  if (!m_controller) {
    AnchoredOverlayController::Options options;
    options.margin = m_settings.entry.margin;
    options.desiredOverlayWidth = m_settings.entry.width;
    options.clock = AnimationClock::of(parent ? parent : this);
    m_controller = new AnchoredOverlayController(std::move(options));
    m_controller->setOriginalAnchorSide(m_settings.side);
    m_ownsController = true;
  }
  m_viewStateConnection =
      connect(m_controller, &AbstractOverlayPositioningController::viewStateChanged, this,
              &AnchoredOverlay::viewStateListener);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The child may call back after the controller is gone; the callback then answers false.
  QPointer<AnchoredOverlayController> controller(m_controller);
  m_child =
      m_settings.childBuilder
          ? m_settings.childBuilder(this, [controller] { return controller && controller->show(); })
          : new QWidget;
  layout->addWidget(m_child);
  if (m_settings.markChildAsSpawnBox) m_controller->spawnBoxKey()->widget = m_child;

  if (m_settings.inlineMode)
    afterFirstFrame(this, [this] {
      if (!m_controller) return;
      m_controller->show();
      // If show() has already created the entry through viewStateChanged, this call finds it and
      // returns.
      createOverlay();
    });
}

AnchoredOverlay::~AnchoredOverlay() {
  // The entry goes first because it was given the controller. The disconnect comes before
  // dispose(), so that no signal from there reaches this object during its destruction.
  destroyOverlay();
  disconnect(m_viewStateConnection);
  if (m_ownsController && m_controller) {
    m_controller->dispose();
    delete m_controller.data();
  }
}

void AnchoredOverlay::setWidth(std::optional<double> width) {
  if (width == m_settings.entry.width) return;
  m_settings.entry.width = width;
  if (m_controller) m_controller->setDesiredOverlayWidth(width);
}

void AnchoredOverlay::viewStateListener(bool shown) {
  if (shown)
    createOverlay();
  else
    destroyOverlay();
}

void AnchoredOverlay::createOverlay() {
  // A reopening keeps the first opener: the focus is in the entry it replaces.
  QWidget* focus = QApplication::focusWidget();
  if (!m_entry || !m_entry->isAncestorOf(focus)) m_opener = focus;
  if (m_entry) {
    // Inline entries survive a reopening; overlay-layer ones are made anew.
    if (m_settings.inlineMode) return;
    destroyOverlay();
  }
  if (m_settings.inlineMode) {
    m_entry = new AnchoredOverlayEntry(m_controller, m_settings.entry, this, this);
    m_entry->raise();
    m_entry->show();
    return;
  }
  m_entry = new AnchoredOverlayEntry(m_controller, m_settings.entry, this);
  OverlayHost::of(this)->insert(m_entry, {.logicalParent = this});
}

void AnchoredOverlay::destroyOverlay() {
  if (!m_entry) return;
  AnchoredOverlayEntry* entry = m_entry;
  // Cleared before the focus moves and the entry is removed, so a call that comes back here
  // meanwhile finds nothing left to destroy.
  m_entry = nullptr;
  // A choice made with the keys leaves them where they were, not on whatever follows.
  QWidget* focus = QApplication::focusWidget();
  if (m_opener && m_opener->isVisible() && focus && entry->isAncestorOf(focus))
    m_opener->setFocus(Qt::PopupFocusReason);
  if (m_settings.inlineMode) {
    entry->hide();
    // Deferred, since the close may come from an event that the entry is still handling.
    entry->deleteLater();
    return;
  }
  if (auto* host = qobject_cast<OverlayHost*>(entry->parentWidget()))
    host->remove(entry);
  else
    entry->deleteLater();
}

void AnchoredOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_entry && m_settings.inlineMode) m_entry->raise();
}

}  // namespace meridale
