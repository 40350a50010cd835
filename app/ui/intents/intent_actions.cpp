/*
 * Registers an object with its owning widget for ancestor lookups.
 */
#include "app/ui/intents/intent_actions.h"

namespace meridale {

IntentActions::IntentActions(QWidget* owner) : QObject(owner), m_owner(owner) {
  AncestorLookup::provide(owner, this);
}

}  // namespace meridale
