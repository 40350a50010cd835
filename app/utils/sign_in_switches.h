#pragma once

namespace meridale {

// Apple sign-in is not offered by this distribution; start-up and the updater read these.
inline constexpr bool isAppleSignInDisabled = true;
inline constexpr bool isAppleSignInAllowed = !isAppleSignInDisabled;

}  // namespace meridale
