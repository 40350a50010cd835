#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <any>
#include <functional>
#include <typeindex>
#include <unordered_map>

#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

/// A map from intent types to the actions that answer them, provided on a widget for the
/// views below it. A view raises an intent with `maybeInvoke`, which finds the nearest map up
/// the view tree that answers that type. An action may take the view the intent was raised
/// from (none when raised outside the view tree) and say whether it did anything.
class IntentActions : public QObject {
  Q_OBJECT
 public:
  /// Provides the map on `owner`; it lives as long as the owner.
  explicit IntentActions(QWidget* owner);

  QWidget* owner() const { return m_owner; }

  /// Answers intents of type I with `action`, replacing an earlier one.
  template <class I>
  void setAction(std::function<void(const I&)> action) {
    m_actions[typeid(I)] = [action = std::move(action)](const QWidget*, const std::any& intent) {
      action(std::any_cast<const I&>(intent));
      return true;
    };
  }
  /// Answers intents of type I with `action`, which gets the raising view (or nullptr) and
  /// returns whether it did anything.
  template <class I>
  void setContextAction(std::function<bool(const QWidget* context, const I&)> action) {
    m_actions[typeid(I)] = [action = std::move(action)](const QWidget* context,
                                                        const std::any& intent) {
      return action(context, std::any_cast<const I&>(intent));
    };
  }
  template <class I>
  bool handles() const {
    return m_actions.contains(typeid(I));
  }

  /// Runs this map's action for I with `context`; false when it has none or the action did
  /// nothing.
  template <class I>
  bool invoke(const I& intent, const QWidget* context = nullptr) {
    const auto action = m_actions.find(typeid(I));
    return action != m_actions.end() && action->second(context, std::any(intent));
  }

  /// Runs the action of the nearest map at or above `context` that answers I. Returns false
  /// when none does, else what the action returned.
  template <class I>
  static bool maybeInvoke(const QWidget* context, const I& intent) {
    for (IntentActions* map = AncestorLookup::find<IntentActions>(context); map;
         map = AncestorLookup::nearest<IntentActions>(map->m_owner)) {
      if (map->handles<I>()) return map->invoke(intent, context);
    }
    return false;
  }

 private:
  QPointer<QWidget> m_owner;
  std::unordered_map<std::type_index, std::function<bool(const QWidget*, const std::any&)>>
      m_actions;
};

}  // namespace meridale
