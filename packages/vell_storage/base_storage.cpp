#include "packages/vell_storage/base_storage.h"

#include <stdexcept>

namespace meridale {

namespace {
constexpr const char* kEmptyKeyMessage = "Key cannot be empty";
constexpr const char* kWhitespaceKeyMessage = "Key cannot be only whitespace";
}  // namespace

void BaseStorage::validateKey(const QString& key) {
  if (key.isEmpty()) throw std::invalid_argument(kEmptyKeyMessage);
  // trimmed() strips Unicode white space at both ends.
  if (key.trimmed().isEmpty()) throw std::invalid_argument(kWhitespaceKeyMessage);
}

}  // namespace meridale
