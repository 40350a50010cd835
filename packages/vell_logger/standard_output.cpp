/*
 * Writes lines to standard output and answers questions about it. Printing for developers depends
 * on an environment variable, while the plain print is unconditional.
 */
#include "packages/vell_logger/standard_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace meridale {

void standardPrint(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool consoleLogSwitchedOn() {
  const char* value = std::getenv("MERIDALE_LOG");
  // The null test must come first, as a `string_view` cannot be built from null. Only the exact
  // text "enabled" counts.
  return value && std::string_view(value) == "enabled";
}

void debugPrint(std::string_view line) {
  // Through std::cout, as the lines it stands in for were written.
  if (consoleLogSwitchedOn()) std::cout << line << std::endl;
}

bool StandardOutputProbe::isTerminal() const { return isatty(STDOUT_FILENO) == 1; }

bool StandardOutputProbe::supportsAnsiEscapes() const { return isTerminal(); }

std::optional<int> StandardOutputProbe::columns() const {
  winsize size{};
  // A width of 0 is reported as unknown, like a failed query.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

}  // namespace meridale
