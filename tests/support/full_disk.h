#pragma once

#include <sys/resource.h>

#include <csignal>

namespace meridale::test {

/// While it lives, no file of this process may grow: a write fails with EFBIG, as the next
/// write on a full disk fails.
class FullDisk {
 public:
  FullDisk() : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit none = m_old;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_previousHandler);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  void (*m_previousHandler)(int);
  rlimit m_old{};
};

}  // namespace meridale::test
