/*
 * Wraps a widget without margins and, once it has been drawn and is visible, builds a Sign for it
 * and passes that to the manager found through SignPostOverlay. The sign's default actions lead
 * back to the same manager.
 */
#include "app/ui/sign_post/sign_post.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/sign_post/sign_post_manager.h"
#include "app/ui/sign_post/sign_post_overlay.h"

namespace meridale {

SignPost::SignPost(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  m_key = std::make_shared<WidgetKey>(
      WidgetKey{QStringLiteral("SignPost GlobalKey [%1]").arg(m_options.id), child});
  afterFirstFrame(this, [this] {
    if (isVisible()) registerSign();
  });
}

void SignPost::registerSign() {
  if (m_registered) return;
  m_registered = true;
  SignPostManager& manager = SignPostOverlay::of(this);
  // The actions are stored in the sign and may be called after the manager is gone, so each one
  // checks this guard.
  QPointer<SignPostManager> guard(&manager);
  auto sign = std::make_shared<Sign>();
  sign->id = m_options.id;
  sign->key = m_key;
  sign->builder = m_options.builder;
  // A custom onDismiss takes the place of the default entirely, so the queue is then dismissed
  // only if the custom action does it.
  sign->onDismiss = m_options.onDismiss ? m_options.onDismiss : [guard] {
    if (guard) guard->dismissQueue();
  };
  sign->onNext = [guard] {
    if (guard) guard->nextSign();
  };
  sign->onDiscontinue = [guard] {
    if (guard) guard->discontinueCurrentSign();
  };
  sign->side = AnchoredSide::bottom;
  sign->anchorShape = m_options.anchorShape;
  sign->overlayEffectBuilder = m_options.overlayEffectBuilder;
  sign->priority = Sign::kPriority;
  sign->nextSignIfExecutedHighlight = m_options.nextSignIfExecutedHighlight;
  // Nobody waits: the manager reports what became of the sign in its log.
  if (m_options.addToQueue)
    manager.queueSign(std::move(sign));
  else
    manager.storeSign(std::move(sign));
}

}  // namespace meridale
