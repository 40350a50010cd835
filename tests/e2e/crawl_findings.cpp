#include "tests/e2e/crawl_findings.h"

namespace meridale::e2e {

bool FindingLog::add(Finding finding) {
  const std::string key = (finding.rule + "\n" + finding.screen + "\n" + finding.message).toStdString();
  if (!m_seen.insert(key).second) return false;
  m_findings.push_back(std::move(finding));
  return true;
}

QString FindingLog::summary() const {
  std::map<QString, std::vector<const Finding*>> byRule;
  for (const Finding& finding : m_findings) byRule[finding.rule].push_back(&finding);
  QString text = QString("%1 finding(s)\n").arg(m_findings.size());
  for (const auto& [rule, findings] : byRule) {
    text += QString("\n== %1 (%2)\n").arg(rule).arg(findings.size());
    for (const Finding* finding : findings)
      text += QString("- [%1] %2\n    after: %3\n")
                  .arg(finding->screen, finding->message,
                       finding->path.isEmpty() ? "(arrival)" : finding->path);
  }
  return text;
}

}  // namespace meridale::e2e
