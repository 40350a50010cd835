#include "packages/vell_logger/stack_trace.h"

#include <dlfcn.h>

#include <boost/stacktrace.hpp>

namespace meridale {

namespace {

// This file's path relative to the root gives the root of the checkout it was built from.
constexpr std::string_view kThisFile = "packages/vell_logger/stack_trace.cpp";

std::string_view repositoryRoot() {
  constexpr std::string_view file = __FILE__;
  if (file.size() >= kThisFile.size() && file.ends_with(kThisFile))
    return file.substr(0, file.size() - kThisFile.size());
  return {};
}

std::string libraryOf(const boost::stacktrace::frame& frame) {
  // Our sources by their path from the root, installed headers by their absolute path;
  // anything else (the C library's build-relative paths, no debug information) by its object.
  std::string source = frame.source_file();
  const std::string_view root = repositoryRoot();
  if (!root.empty() && source.starts_with(root)) return source.substr(root.size());
  if (source.starts_with('/')) return source;
  Dl_info info{};
  if (dladdr(frame.address(), &info) != 0 && info.dli_fname != nullptr) {
    std::string_view path = info.dli_fname;
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  }
  return "<unknown>";
}

bool isQualifier(std::string_view token) {
  return token.empty() || token == "const" || token == "volatile" || token == "&" ||
         token == "&&" || token == "noexcept";
}

}  // namespace

bool StackTrace::empty() const {
  for (const auto& segment : segments)
    if (!segment.empty()) return false;
  return true;
}

std::string StackTrace::toString() const {
  std::string text;
  int number = 0;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (s > 0) text += "<asynchronous suspension>\n";
    for (const auto& frame : segments[s]) {
      text += "#" + std::to_string(number++) + " " + frame.member.value_or("<anonymous>") + " (" +
              frame.library + ":" + std::to_string(frame.line) + ":" +
              std::to_string(frame.column) + ")\n";
    }
  }
  if (!text.empty()) text.pop_back();
  return text;
}

StackTrace StackTrace::current() {
  StackTrace trace;
  try {
    boost::stacktrace::stacktrace captured;
    StackSegment segment;
    segment.reserve(captured.size());
    for (const auto& frame : captured) {
      StackFrame out;
      out.library = libraryOf(frame);
      const std::string name = frame.name();
      if (!name.empty()) out.member = memberNameFromSymbol(name);
      if (out.member && out.member->empty()) out.member.reset();
      out.line = static_cast<int>(frame.source_line());
      segment.push_back(std::move(out));
    }
    trace.segments.push_back(std::move(segment));
  } catch (...) {
    trace.segments.clear();
  }
  return trace;
}

std::string memberNameFromSymbol(std::string_view symbol) {
  // Drop bracketed parts at any depth: parameter lists, template arguments, ABI tags.
  std::string flat;
  int depth = 0;
  for (std::size_t i = 0; i < symbol.size(); ++i) {
    const char c = symbol[i];
    if (depth == 0 && symbol.substr(i).starts_with("operator")) {
      // Keep the operator's own symbol ("operator()", "operator<<") whole.
      std::size_t end = i + 8;
      if (symbol.substr(end).starts_with("()"))
        end += 2;
      else
        while (end < symbol.size() &&
               std::string_view("<>=!+-*/%&|^~[]").find(symbol[end]) != std::string_view::npos)
          ++end;
      flat.append(symbol.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (c == '(' || c == '<' || c == '[') {
      ++depth;
    } else if (c == ')' || c == '>' || c == ']') {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      flat += c;
    }
  }
  // The name is the last blank-separated token that is not a qualifier; a return type of a
  // template function comes before it.
  std::string_view rest = flat;
  std::string_view name;
  while (!rest.empty()) {
    const auto blank = rest.find(' ');
    const std::string_view token = rest.substr(0, blank);
    if (!isQualifier(token)) name = token;
    if (blank == std::string_view::npos) break;
    rest = rest.substr(blank + 1);
  }
  std::string member;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      if (!member.empty() && member.back() != '.') member += '.';
      ++i;
    } else {
      member += name[i];
    }
  }
  if (member.starts_with("meridale.")) member.erase(0, 9);
  return member;
}

}  // namespace meridale
