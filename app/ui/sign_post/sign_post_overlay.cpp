/*
 * Wraps a page's widget and connects its sign post manager to Qt. The manager decides which sign
 * is current; the callbacks handed to it here do the waiting, the visibility test and the placing
 * of entries in the window's overlay layer. Widgets below the overlay reach the manager through an
 * ancestor lookup. A sign carries the pointer to its own entry widget, set on insertion and
 * cleared on removal.
 */
#include "app/ui/sign_post/sign_post_overlay.h"

#include <QVBoxLayout>

#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/sign_post/sign_post_entry_widget.h"
#include "app/ui/sign_post/sign_post_manager.h"
#include "packages/tamsel/errors.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

namespace {
constexpr const char* kNoOverlay =
    "SignPostOverlay.of() was called with a context that does not contain a SignPostOverlay.";
}  // namespace

SignPostOverlay::SignPostOverlay(QWidget* child, OnboardingSource onboarding, QWidget* parent)
    : QWidget(parent), m_child(child) {
  setObjectName("SignPostOverlay");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);

  // The manager is a child of the overlay, so callbacks that capture `this` are held by an object
  // that goes when the overlay does.
  m_manager = new SignPostManager(
      {.onboarding = std::move(onboarding),
       .afterNextFrame = [this](std::function<void()> fn) { postFrame(this, std::move(fn)); },
       .afterDelay =
           [this](qint64 ms, std::function<void()> fn) {
             AnimationClock::of(this)->callAfter(ms, this, std::move(fn));
           },
       .isOnScreen = [this] { return isVisible(); },
       .insertEntry = [this](const std::shared_ptr<Sign>& sign) { insertEntry(sign); },
       .removeEntry = [this](const std::shared_ptr<Sign>& sign) { removeEntry(sign); }},
      this);
  AncestorLookup::provide(this, m_manager);
}

// Children are deleted only after this body has run, so the manager can still be asked for its
// current sign.
SignPostOverlay::~SignPostOverlay() {
  // The entry covers the whole window; it must not outlive the page that shows it.
  if (const auto& current = m_manager->currentSign()) removeEntry(current);
}

SignPostManager& SignPostOverlay::of(const QWidget* context) {
  if (auto* manager = AncestorLookup::find<SignPostManager>(context)) return *manager;
  throw BadStateError(kNoOverlay);
}

void SignPostOverlay::insertEntry(const std::shared_ptr<Sign>& sign) {
  auto* entry =
      new SignPostEntryWidget({.key = sign->key,
                               .builder = sign->builder,
                               .onDismiss = m_manager->whileCurrent(sign, sign->onDismiss),
                               .onNext = m_manager->whileCurrent(sign, sign->onNext),
                               .onDiscontinue = m_manager->whileCurrent(sign, sign->onDiscontinue),
                               .side = sign->side,
                               .anchorShape = sign->anchorShape,
                               .overlayEffectBuilder = sign->overlayEffectBuilder},
                              this);
  // removeEntry finds the widget through this field alone, so it is set before the entry is handed
  // to the host.
  sign->overlayEntry = entry;
  OverlayHost::of(this)->insert(entry, {.logicalParent = this});
}

void SignPostOverlay::removeEntry(const std::shared_ptr<Sign>& sign) {
  // Clearing the pointer first makes a repeated removal of the same sign return at the next line.
  QWidget* entry = std::exchange(sign->overlayEntry, nullptr);
  if (!entry) return;
  // An entry that is not directly under a host is deleted from the event loop, so a handler of its
  // own that is still running can finish.
  if (auto* host = qobject_cast<OverlayHost*>(entry->parentWidget()))
    host->remove(entry);
  else
    entry->deleteLater();
}

}  // namespace meridale
