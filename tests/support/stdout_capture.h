#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace meridale::test {

/// Collects what is written to std::cout while it lives (not what goes to the file descriptor
/// directly), and restores the stream when it goes.
class StdoutCapture {
 public:
  StdoutCapture() : m_previous(std::cout.rdbuf(m_text.rdbuf())) {}
  ~StdoutCapture() { std::cout.rdbuf(m_previous); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  std::string text() const { return m_text.str(); }

 private:
  std::ostringstream m_text;
  std::streambuf* m_previous;
};

}  // namespace meridale::test
