#include "packages/core/changelog_markdown.h"

#include <QDate>
#include <QTimeZone>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace meridale {

namespace {

// "## [1.2.0] - 2026-12-16", "## 1.2.0 - 2026-12-16", "## 1.2.0 (2026-12-16)", "## [Unreleased]".
const std::regex kHeading(
    R"(^##\s+\[?([^\]\s]+)\]?\s*(?:(?:-|–|—|\()\s*(\d{4}-\d{2}-\d{2})\)?)?\s*$)");

bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

Changelog changelogFromMarkdown(const std::string& markdown, const std::string& version) {
  std::istringstream lines(markdown);
  std::string line;
  bool inSection = false;
  bool found = false;
  std::string dateText;
  std::vector<std::string> body;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch heading;
    if (line.rfind("## ", 0) == 0 && std::regex_match(line, heading, kHeading)) {
      if (inSection) break;
      inSection = heading[1] == version;
      if (inSection) {
        found = true;
        dateText = heading[2];
      }
      continue;
    }
    if (inSection) body.push_back(line);
  }
  const std::string where = "The changelog's section for version " + version;
  if (!found) throw std::invalid_argument("The changelog has no section for version " + version);
  if (dateText.empty())
    throw std::invalid_argument(where + " has no date (\"## [" + version + "] - YYYY-MM-DD\")");
  const QDate date = QDate::fromString(QString::fromStdString(dateText), Qt::ISODate);
  if (!date.isValid()) throw std::invalid_argument(where + " has an invalid date " + dateText);
  while (!body.empty() && isBlank(body.back())) body.pop_back();
  size_t first = 0;
  while (first < body.size() && isBlank(body[first])) ++first;
  if (first == body.size()) throw std::invalid_argument(where + " is empty");
  std::string text;
  for (size_t i = first; i < body.size(); ++i) text += body[i] + (i + 1 < body.size() ? "\n" : "");
  return Changelog(version, text, QDateTime(date, QTime(0, 0), QTimeZone::utc()).toLocalTime());
}

}  // namespace meridale
