#pragma once

#include <QString>

namespace meridale::test {

/// The temporary folder that stands in for the user's home during this test binary.
/// HOME and the XDG data, config, cache and documents folders all point below it.
QString tempRoot();

/// Set once by the shared test main.
void setTempRoot(const QString& root);

}  // namespace meridale::test
