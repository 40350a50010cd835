#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace meridale::e2e {

/// One broken rule: which rule, on which screen, after which presses, what was seen, and the
/// class of the control it was seen on ("" when it concerns the whole screen).
struct Finding {
  QString rule;
  QString screen;
  QString path;
  QString message;
  QString control;
};

/// A finding known and left on purpose: its rule, the screens it shows on (wildcard patterns of
/// the route and the layers over it, the crawl state left out), the control's class ("-" for
/// the whole screen) and words of its message.
struct KnownFinding {
  QString rule;
  QStringList screens;
  QString control;
  QString words;

  bool matches(const Finding& finding) const;
};

/// The findings of one crawl: each (rule, screen, message) once, in the order found, printed
/// as a summary grouped by rule and written to a file beside the screenshots.
class FindingLog {
 public:
  /// Adds the finding unless the same one was seen; true when it is new.
  bool add(Finding finding);
  const std::vector<Finding>& findings() const { return m_findings; }
  /// Reads the findings known and left: lines "rule | screens | control | words # why", the
  /// screens separated by commas. They are listed, and fail nothing. A line that does not
  /// parse is an error, so a typo cannot silently stop knowing a finding.
  void loadKnown(const QString& path);
  bool isKnown(const Finding& finding) const;
  /// How many findings are not known ones.
  int unexpected() const;
  /// Every finding under its rule, with its screen and control path.
  QString summary() const;

 private:
  std::vector<Finding> m_findings;
  std::set<std::string> m_seen;
  std::vector<KnownFinding> m_known;
};

}  // namespace meridale::e2e
