#pragma once

#include <gtest/gtest.h>

#include "packages/tamsel/json_read_error.h"

namespace meridale::test {

/// Runs `read` and returns the reading error it throws; a read that succeeds fails the test.
template <class Read>
JsonReadError readError(Read&& read) {
  try {
    read();
  } catch (const JsonReadError& e) {
    return e;
  }
  ADD_FAILURE() << "no reading error";
  return JsonReadError("", "", "");
}

}  // namespace meridale::test
