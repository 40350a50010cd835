#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace meridale::e2e {

/// One broken rule: which rule, on which screen, after which presses, and what was seen.
struct Finding {
  QString rule;
  QString screen;
  QString path;
  QString message;
};

/// The findings of one crawl: each (rule, screen, message) once, in the order found, printed
/// as a summary grouped by rule and written to a file beside the screenshots.
class FindingLog {
 public:
  /// Adds the finding unless the same one was seen; true when it is new.
  bool add(Finding finding);
  const std::vector<Finding>& findings() const { return m_findings; }
  /// Reads the findings already filed elsewhere: lines "rule | words of the message # why".
  /// They are listed, and fail nothing.
  void loadKnown(const QString& path);
  bool isKnown(const Finding& finding) const;
  /// How many findings are not known ones.
  int unexpected() const;
  /// Every finding under its rule, with its screen and control path.
  QString summary() const;

 private:
  std::vector<Finding> m_findings;
  std::set<std::string> m_seen;
  std::vector<std::pair<QString, QString>> m_known;  // rule, words of the message
};

}  // namespace meridale::e2e
