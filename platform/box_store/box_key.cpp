/*
 * Formats a key for messages, quoting texts so that "7" differs from integer 7.
 */
#include "platform/box_store/box_key.h"

namespace meridale {

QString boxKeyText(const BoxKey& key) {
  if (const auto* text = std::get_if<QString>(&key)) return '"' + *text + '"';
  return QString::number(std::get<quint32>(key));
}

}  // namespace meridale
