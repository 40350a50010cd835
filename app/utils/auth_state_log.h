#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace meridale {

/// A state of the e-mail sign-in flow, as far as the console trace needs it.
struct AuthFlowState {
  enum class Kind {
    Uninitialized,
    SigningIn,
    SigningUp,
    SignedIn,
    UserCreated,
    CredentialReceived,
    CredentialLinked,
    AuthFailed,
    SMSCodeRequested,
    SMSCodeSent,
    PhoneVerified,
    AwaitingEmailAndPassword,
    AwaitingPhoneNumber,
    MFARequired,
    Other
  };
  Kind kind = Kind::Uninitialized;
  /// The signed-in or linked user's id.
  std::optional<std::string> uid{};
  /// The failure's text, for AuthFailed.
  std::string error{};
  /// The state's own name, for Other.
  std::string otherName{};
};

/// Writes "[AuthState] changed: " and the state's name, and for a signed-in or linked user a
/// second line with the uid, for a failure one with the error. E-mail addresses, phone numbers
/// and credentials are never written.
void logFirebaseAuthState(const AuthFlowState& state, std::ostream& out);
void logFirebaseAuthState(const AuthFlowState& state);

}  // namespace meridale
