#pragma once

// Keeps what a bench starts from outliving it. The program forks first: the child runs the
// benches, and the parent waits as the subreaper of everything they start (the PostgreSQL
// cluster detaches from pg_ctl, the servers run in sessions of their own). However the child
// ends, a crash included, the parent then stops whatever is left and exits as the child did.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace meridale::bench {

// The processes whose parent this one is (it has one thread).
inline std::vector<pid_t> ownChildren() {
  std::ifstream list("/proc/self/task/" + std::to_string(::getpid()) + "/children");
  std::vector<pid_t> children;
  for (pid_t pid = 0; list >> pid;) children.push_back(pid);
  return children;
}

inline void reapEnded() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// Asks every process left to end, then kills those still there after `graceMs`; reparented
// ones (a cluster's backends) are caught by the next round.
inline void stopLeftovers(const char* name, int graceMs = 5000) {
  for (int round = 0; round < 3; ++round) {
    std::vector<pid_t> left = ownChildren();
    if (left.empty()) return;
    std::fprintf(stderr, "%s: stopping %zu process(es) the benches left running\n", name,
                 left.size());
    for (pid_t pid : left) ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (!ownChildren().empty() && std::chrono::steady_clock::now() < deadline) {
      reapEnded();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (pid_t pid : ownChildren()) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reapEnded();
  }
}

/// Runs `benches` in a child process and returns its exit status (128 + the signal that ended
/// it), once nothing it started is left running. Interrupting this program interrupts the child.
inline int runGuarded(const char* name, const std::function<int()>& benches) {
  sigset_t watched, before;
  sigemptyset(&watched);
  for (int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&watched, signal);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || ::sigprocmask(SIG_BLOCK, &watched, &before) != 0) {
    std::perror("could not guard the benches' processes");
    return benches();
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("could not guard the benches' processes");
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return benches();
  }
  if (child == 0) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    std::exit(benches());
  }
  int status = 0;
  for (bool running = true; running;) {
    siginfo_t info;
    if (::sigwaitinfo(&watched, &info) < 0) continue;
    if (info.si_signo != SIGCHLD) {
      ::kill(child, info.si_signo);
      continue;
    }
    for (pid_t ended; (ended = ::waitpid(-1, &status, WNOHANG)) > 0;)
      if (ended == child) {
        running = false;
        break;
      }
  }
  const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (WIFSIGNALED(status))
    std::fprintf(stderr, "%s: the benches ended on signal %d\n", name, WTERMSIG(status));
  stopLeftovers(name);
  return exit;
}

}  // namespace meridale::bench
