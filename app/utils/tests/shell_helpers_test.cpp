/*
 * Checks three small helpers: the text of auth state lines, the pattern sent for each haptic kind,
 * and the toolbar height of a frameless window.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <sstream>

#include "app/utils/auth_state_log.h"
#include "app/utils/feedback.h"
#include "app/utils/window_toolbar.h"

namespace meridale {
namespace {

using Kind = AuthFlowState::Kind;

std::string logged(const AuthFlowState& state) {
  std::ostringstream out;
  logFirebaseAuthState(state, out);
  return out.str();
}

// A uid or an error code adds a second line; with neither there is just the first. Kind::Other
// prints the name it carries, after "Unknown:".
TEST(AuthStateLogTest, WritesNameAndUidButNeverContactDetails) {
  const std::pair<AuthFlowState, std::string> cases[] = {
      {{Kind::SignedIn, "uid-1"}, "[AuthState] changed: SignedIn\n\t\t\u21AAUser: uid-1\n"},
      {{Kind::CredentialLinked, "uid-2"},
       "[AuthState] changed: CredentialLinked\n\t\t\u21AAUser: uid-2\n"},
      {{Kind::AuthFailed, std::nullopt, "wrong-password"},
       "[AuthState] changed: AuthFailed\n\t\t\u21AAerror:wrong-password\n"},
      {{Kind::SMSCodeRequested}, "[AuthState] changed: SMSCodeRequested\n"},
      {{Kind::MFARequired}, "[AuthState] changed: MFARequired\n"},
      {{Kind::AwaitingEmailAndPassword}, "[AuthState] changed: AwaitingEmailAndPassword\n"},
      {{Kind::Other, std::nullopt, "", "Mystery"}, "[AuthState] Unknown: Mystery\n"}};
  for (const auto& [state, text] : cases) EXPECT_EQ(logged(state), text);
}

TEST(FeedbackTest, ClickIsGenericAndSlideIsAlignment) {
  std::vector<std::string> patterns;
  const auto previous = setHapticBackend([&](const char* p) { patterns.emplace_back(p); });
  feedback(HapticFeedbackType::click);
  feedback(HapticFeedbackType::slide);
  // Restored before the check, because the test's backend holds a reference to patterns, which
  // dies with this test.
  setHapticBackend(previous);
  EXPECT_EQ(patterns, (std::vector<std::string>{"generic", "alignment"}));
}

TEST(WindowToolbarTest, FramelessWindowsHaveNoToolbar) {
  QWidget window;
  window.setWindowFlag(Qt::FramelessWindowHint);
  window.show();
  EXPECT_EQ(cacheWindowToolbarHeight(window), 0);
  // The height is both returned and kept for the cached getter.
  EXPECT_EQ(cachedWindowToolbarHeight(), 0);
}

}  // namespace
}  // namespace meridale
