#pragma once

#include <exception>
#include <string>

namespace meridale {

/// The what() text of the exception in `error`; "unknown error" for one that is no
/// std::exception, or for none.
std::string exceptionText(const std::exception_ptr& error);

}  // namespace meridale
