#pragma once

#include <memory>

#include "packages/core/association.h"

namespace meridale {

// Operations on an ordered list of associations that find, remove and replace the association
// of one kind T (ContactLink, SlackLink, DiscordLink, GithubLink, or Association for any kind).

/// The first element of kind T, or null.
template <class T>
std::shared_ptr<const T> findTyped(const Associations& list) {
  for (const auto& element : list) {
    if (auto typed = std::dynamic_pointer_cast<const T>(element)) return typed;
  }
  return nullptr;
}

/// The first element whose type is contactInfo, or null.
inline AssociationPtr findWithType(const Associations& list) {
  for (const auto& element : list) {
    if (element->type() == AssociationType::contactInfo) return element;
  }
  return nullptr;
}

/// Removes the first element of kind T from the list and returns it; null, with the list
/// unchanged, when there is none.
template <class T>
std::shared_ptr<const T> removeTyped(Associations& list) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (auto typed = std::dynamic_pointer_cast<const T>(*it)) {
      list.erase(it);
      return typed;
    }
  }
  return nullptr;
}

/// Puts the association in the place of the first element of kind T, or appends it when there
/// is none. Returns true.
template <class T>
bool replaceOrAddTyped(Associations& list, std::shared_ptr<const T> association) {
  for (auto& element : list) {
    if (std::dynamic_pointer_cast<const T>(element)) {
      element = std::move(association);
      return true;
    }
  }
  list.push_back(std::move(association));
  return true;
}

}  // namespace meridale
