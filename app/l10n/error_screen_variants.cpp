/*
 * Picks getters of AppLocalizations by random index. The constructor draws one index per table and
 * keeps it; title and message call the getter at that index on the catalogue passed in, so another
 * language changes the words but not the variant.
 */
#include "app/l10n/error_screen_variants.h"

#include <array>
#include <random>

#include "app/l10n/app_localizations.h"

namespace meridale {

namespace {

using Getter = QString (AppLocalizations::*)() const;

// kTitleCount fixes the size: a ninth getter does not compile, but a missing one leaves a null
// member pointer at the end, which must not be called. Change the count and the list together; the
// same goes for kMessages.
constexpr std::array<Getter, ErrorScreenVariants::kTitleCount> kTitles = {
    &AppLocalizations::shellErrorTitleVariant1, &AppLocalizations::shellErrorTitleVariant2,
    &AppLocalizations::shellErrorTitleVariant3, &AppLocalizations::shellErrorTitleVariant4,
    &AppLocalizations::shellErrorTitleVariant5, &AppLocalizations::shellErrorTitleVariant6,
    &AppLocalizations::shellErrorTitleVariant7, &AppLocalizations::shellErrorTitleVariant8,
};

constexpr std::array<Getter, ErrorScreenVariants::kMessageCount> kMessages = {
    &AppLocalizations::shellErrorMessageVariant1,  &AppLocalizations::shellErrorMessageVariant2,
    &AppLocalizations::shellErrorMessageVariant3,  &AppLocalizations::shellErrorMessageVariant4,
    &AppLocalizations::shellErrorMessageVariant5,  &AppLocalizations::shellErrorMessageVariant6,
    &AppLocalizations::shellErrorMessageVariant7,  &AppLocalizations::shellErrorMessageVariant8,
    &AppLocalizations::shellErrorMessageVariant9,  &AppLocalizations::shellErrorMessageVariant10,
    &AppLocalizations::shellErrorMessageVariant11, &AppLocalizations::shellErrorMessageVariant12,
    &AppLocalizations::shellErrorMessageVariant13, &AppLocalizations::shellErrorMessageVariant14,
    &AppLocalizations::shellErrorMessageVariant15, &AppLocalizations::shellErrorMessageVariant16,
    &AppLocalizations::shellErrorMessageVariant17, &AppLocalizations::shellErrorMessageVariant18,
    &AppLocalizations::shellErrorMessageVariant19, &AppLocalizations::shellErrorMessageVariant20,
    &AppLocalizations::shellErrorMessageVariant21, &AppLocalizations::shellErrorMessageVariant22,
    &AppLocalizations::shellErrorMessageVariant23, &AppLocalizations::shellErrorMessageVariant24,
    &AppLocalizations::shellErrorMessageVariant25, &AppLocalizations::shellErrorMessageVariant26,
    &AppLocalizations::shellErrorMessageVariant27, &AppLocalizations::shellErrorMessageVariant28,
    &AppLocalizations::shellErrorMessageVariant29, &AppLocalizations::shellErrorMessageVariant30,
    &AppLocalizations::shellErrorMessageVariant31, &AppLocalizations::shellErrorMessageVariant32,
    &AppLocalizations::shellErrorMessageVariant33, &AppLocalizations::shellErrorMessageVariant34,
    &AppLocalizations::shellErrorMessageVariant35,
};

// Both bounds are inclusive, so a count of 8 gives 0 to 7, and count must be at least 1. A seed
// repeats its index with one standard library; another may map the same seed differently, as the
// distribution's algorithm is not standardized.
int draw(std::uint32_t seed, int count) {
  std::mt19937 generator(seed);
  return std::uniform_int_distribution<int>(0, count - 1)(generator);
}

std::uint32_t systemSeed() {
  std::random_device device;
  return device();
}

}  // namespace

// Seeds from two separate calls keep the title drawn from determining the message.
ErrorScreenVariants::ErrorScreenVariants() : ErrorScreenVariants(systemSeed(), systemSeed()) {}

ErrorScreenVariants::ErrorScreenVariants(std::uint32_t titleSeed, std::uint32_t messageSeed)
    : m_titleIndex(draw(titleSeed, kTitleCount)),
      m_messageIndex(draw(messageSeed, kMessageCount)) {}

QString ErrorScreenVariants::title(const AppLocalizations& l10n) const {
  return (l10n.*kTitles[static_cast<std::size_t>(m_titleIndex)])();
}

QString ErrorScreenVariants::message(const AppLocalizations& l10n,
                                     const std::function<QString(const QString&)>& digits) const {
  const QString text = (l10n.*kMessages[static_cast<std::size_t>(m_messageIndex)])();
  // Calling an empty std::function throws std::bad_function_call, so without a mapping the text
  // goes out unchanged.
  return digits ? digits(text) : text;
}

}  // namespace meridale
