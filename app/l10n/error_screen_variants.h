#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace meridale {

class AppLocalizations;

/// The title and message variant one error screen shows: both drawn once, when it is made, so
/// every rebuild (a language change included) shows the same two in the current catalogue.
class ErrorScreenVariants {
 public:
  static constexpr int kTitleCount = 8;
  static constexpr int kMessageCount = 35;

  /// Draws both indices from generators seeded by the system.
  ErrorScreenVariants();

  /// Draws the title index from a generator seeded with titleSeed and the message index from
  /// another seeded with messageSeed, so tests see fixed variants.
  ErrorScreenVariants(std::uint32_t titleSeed, std::uint32_t messageSeed);

  int titleIndex() const { return m_titleIndex; }      // 0 to kTitleCount - 1
  int messageIndex() const { return m_messageIndex; }  // 0 to kMessageCount - 1

  /// The drawn title in l10n, shown as it stands.
  QString title(const AppLocalizations& l10n) const;

  /// The drawn message in l10n passed through digits, the number format's digit mapping, so
  /// its numbers follow the language's digits.
  QString message(const AppLocalizations& l10n,
                  const std::function<QString(const QString&)>& digits) const;

 private:
  int m_titleIndex;
  int m_messageIndex;
};

}  // namespace meridale
