/*
 * Turns a captured exception into text by rethrowing it, since an exception_ptr cannot be read
 * directly.
 */
#include "packages/tamsel/exception_text.h"

#include <stdexcept>

namespace meridale {

std::string exceptionText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace meridale
