#pragma once

#include <QString>
#include <variant>

namespace meridale {

/// A box key: an unsigned 32-bit integer or a text of at most 255 UTF-8 bytes. The variant's own
/// ordering is the box's key order: integer keys first, ascending, then texts by UTF-16 code unit.
using BoxKey = std::variant<quint32, QString>;

/// The key as readable text, for log lines and error messages.
QString boxKeyText(const BoxKey& key);

}  // namespace meridale
