#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/auth/auth_user.h"

namespace meridale {

class TimerSource;

/// Why the setup page has no usable session; the order is that of the page's messages.
enum class SetupSessionFailure { invalidSession, signInUnreachable, anonymousSignInEmpty };

struct SetupSessionReady {
  std::string uid;
  /// The session was made just now by an anonymous sign-in.
  bool justCreated = false;
  bool operator==(const SetupSessionReady&) const = default;
};
struct SetupSessionFailed {
  SetupSessionFailure failure;
  bool operator==(const SetupSessionFailed&) const = default;
};
using SetupSessionResult = std::variant<SetupSessionReady, SetupSessionFailed>;

/// The anonymous sign-in as the setup page runs it; none when it gave back no user.
using AnonymousSignIn = std::function<QCoro::Task<std::optional<AuthUser>>()>;

/// How long the setup page waits for the anonymous sign-in.
inline constexpr std::chrono::seconds kSetupSignInTimeout{15};

/// Makes sure the setup page has a signed-in user: the current one, else a new anonymous one.
/// Only the time-out becomes a failure value; other sign-in failures reach the caller.
QCoro::Task<SetupSessionResult> resolveSetupSession(std::optional<AuthUser> current,
                                                    AnonymousSignIn signInAnonymously,
                                                    TimerSource& timers);

}  // namespace meridale
