#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Seams for the shell services that other issues build (backend client, theme and language).
// Each is one call that does nothing yet; start-up calls them where their step is.

namespace meridale {

/// The theme mode of the root view.
enum class ThemeMode { light, dark, system };

}  // namespace meridale

namespace meridale::stand_in {

/// The place-search backend client.
inline QCoro::Task<> initBackendClient() { co_return; }

/// The saved theme mode; none is read yet, so start-up uses dark.
inline QCoro::Task<std::optional<ThemeMode>> savedThemeMode() { co_return std::nullopt; }

/// The language choice over the box "settings".
class LocaleController {};

}  // namespace meridale::stand_in
