/*
 * Carries a signal from its handler to the event loop through a pipe. The constructor makes the
 * pipe, publishes its write end in a global and only then installs the handlers. The handler
 * writes one byte, the notifier wakes the loop, and each byte read is passed to the action.
 */
#include "host/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

// The handler can reach nothing but a plain int; -1 while no instance is installed.
volatile sig_atomic_t gQuitSignalPipe = -1;

// Runs in signal context, so it calls only write, which is async-signal-safe, and restores errno
// for the code it interrupted. On Linux SIGTERM travels as the byte 15.
void writeSignalToPipe(int signal) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe already holds a signal that will be handled.
  [[maybe_unused]] const ssize_t written = ::write(gQuitSignalPipe, &byte, 1);
  errno = savedErrno;
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "unknown";
  }
}

}  // namespace

QuitSignals::QuitSignals(Action action, QObject* parent)
    : QObject(parent), m_action(action ? std::move(action) : Action(&QuitSignals::logAndQuit)) {
  int ends[2];
  // Non-blocking at both ends: the handler cannot stall on a full pipe, and the read loop in
  // received stops once the pipe is empty.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    VellLogger::warning<QuitSignals>(
        "Could not catch termination signals",
        {.data = nlohmann::ordered_json{{"error", std::strerror(errno)}}});
    return;
  }
  m_readEnd = ends[0];
  m_writeEnd = ends[1];
  gQuitSignalPipe = m_writeEnd;
  m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::received);

  struct sigaction caught {};
  caught.sa_handler = &writeSignalToPipe;
  sigemptyset(&caught.sa_mask);
  // Back to the default once caught: a second signal ends a quit that hangs.
  caught.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    ::sigaction(kSignals[i], &caught, &m_previous[i]);
}

QuitSignals::~QuitSignals() {
  // Without a notifier the pipe was never made, so there are no handlers to restore.
  if (!m_notifier) return;
  // The old handlers return before the pipe goes, so no signal is written to a closed end.
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    ::sigaction(kSignals[i], &m_previous[i], nullptr);
  gQuitSignalPipe = -1;
  ::close(m_writeEnd);
  ::close(m_readEnd);
}

void QuitSignals::received() {
  unsigned char byte = 0;
  while (::read(m_readEnd, &byte, 1) == 1) m_action(byte);
}

void QuitSignals::logAndQuit(int signal) {
  VellLogger::info<QuitSignals>("Quitting on a termination signal",
                                {.data = nlohmann::ordered_json{{"signal", signalName(signal)}}});
  QCoreApplication::quit();
}

}  // namespace meridale
