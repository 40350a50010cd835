#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace meridale {

/// The screen class and name a page reports once when it opens.
struct ScreenView {
  std::string_view screenClass;
  std::string_view screenName;
};

inline constexpr std::array<ScreenView, 24> kScreenViews = {{
    {"HomePage", "Home"},
    {"EntityDetailsPage", "Entity Details"},
    {"AddEntityPage", "Add Entity"},
    {"EditEntityPage", "Edit Entity"},
    {"WelcomePage", "Welcome"},
    {"SignInPage", "Sign in"},
    {"ForgotPasswordPage", "Forgot Password"},
    {"VerifyEmailPage", "Verify email"},
    {"SetupPage", "Setup"},
    {"DemoPage", "Demo"},
    {"SystemTrayPage", "System Tray"},
    {"SkipRegistrationPage", "Skip Registration"},
    {"MigrationPage", "Migration"},
    {"InternetRequiredPage", "Internet Required"},
    {"SettingsPage", "Settings"},
    {"AccountPage", "Account"},
    {"AppSettingsPage", "App Settings"},
    {"AppearanceSettingsPage", "Appearance Settings"},
    {"TimezoneSettingsPage", "Timezone Settings"},
    {"RemindersSettingsPage", "Reminders"},
    {"AboutPage", "About"},
    {"VellLicensePage", "Licenses"},
    {"ChangelogsPage", "Changelogs"},
    {"ChangelogDetailView", "Changelog detail"},
}};

/// The screen view of a page class, none for a class outside the table.
constexpr std::optional<ScreenView> screenViewOf(std::string_view screenClass) {
  for (const ScreenView& view : kScreenViews) {
    if (view.screenClass == screenClass) return view;
  }
  return std::nullopt;
}

}  // namespace meridale
