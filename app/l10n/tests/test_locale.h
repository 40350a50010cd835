#pragma once

#include <QString>

#include "app/l10n/app_locale.h"

namespace meridale::test {

/// The locale of a tag the test knows to be valid.
inline AppLocale locale(const char* tag) { return *AppLocale::parse(QString::fromLatin1(tag)); }

}  // namespace meridale::test
