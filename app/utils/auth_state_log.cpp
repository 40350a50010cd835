/*
 * Turns a sign-in state into one or two lines of console trace. The stream overload does the
 * formatting and can write anywhere; the other one checks the console switch first and then passes
 * it standard output.
 */
#include "app/utils/auth_state_log.h"
#include "packages/vell_logger/standard_output.h"

#include <array>
#include <iostream>

namespace meridale {

namespace {

// Indexed by the value of Kind, so the order must match the enum: AuthFailed is 7 and names the
// eighth entry.
constexpr std::array<const char*, 14> kNames{
    "Uninitialized",       "SigningIn",          "SigningUp",        "SignedIn",
    "UserCreated",         "CredentialReceived", "CredentialLinked", "AuthFailed",
    "SMSCodeRequested",    "SMSCodeSent",        "PhoneVerified",    "AwaitingEmailAndPassword",
    "AwaitingPhoneNumber", "MFARequired"};

}  // namespace

void logFirebaseAuthState(const AuthFlowState& state, std::ostream& out) {
  using Kind = AuthFlowState::Kind;
  // Other has the value 14, one past the end of kNames, so it must return before the lookup.
  if (state.kind == Kind::Other) {
    out << "[AuthState] Unknown: " << state.otherName << "\n";
    return;
  }
  out << "[AuthState] changed: " << kNames[std::size_t(state.kind)] << "\n";
  switch (state.kind) {
    case Kind::SignedIn:
    case Kind::CredentialLinked:
      out << "\t\t\u21AAUser: " << state.uid.value_or("none") << "\n";
      break;
    case Kind::AuthFailed:
      out << "\t\t\u21AAerror:" << state.error << "\n";
      break;
    default:
      break;
  }
}

void logFirebaseAuthState(const AuthFlowState& state) {
  if (!consoleLogSwitchedOn()) return;
  logFirebaseAuthState(state, std::cout);
  std::cout.flush();
}

}  // namespace meridale
