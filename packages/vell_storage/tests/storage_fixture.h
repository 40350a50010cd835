#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "packages/vell_storage/tests/memory_backend.h"
#include "packages/vell_storage/vell_storage.h"
#include "tests/support/run_task.h"

namespace meridale::test {

/// Each test gets a fresh storage on a MemoryBackend; m_backend shows what reached it.
class MemoryStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VellStorage::close();
    auto backend = std::make_unique<MemoryBackend>();
    m_backend = backend.get();
    m_store = runTask(VellStorage::init(std::move(backend)));
  }
  void TearDown() override { VellStorage::close(); }

  MemoryBackend* m_backend = nullptr;
  VellStorage* m_store = nullptr;
};

/// The what() of the Error that `run` throws, or "<no error>".
template <class Error, class F>
std::string messageOf(F&& run) {
  try {
    run();
  } catch (const Error& error) {
    return error.what();
  }
  return "<no error>";
}

}  // namespace meridale::test
