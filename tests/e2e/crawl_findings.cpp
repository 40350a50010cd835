#include "tests/e2e/crawl_findings.h"

#include <QFile>
#include <algorithm>

namespace meridale::e2e {

bool FindingLog::add(Finding finding) {
  const std::string key =
      (finding.rule + "\n" + finding.screen + "\n" + finding.message).toStdString();
  if (!m_seen.insert(key).second) return false;
  m_findings.push_back(std::move(finding));
  return true;
}

void FindingLog::loadKnown(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
    const QString line = raw.section('#', 0, 0).trimmed();
    if (line.isEmpty() || !line.contains('|')) continue;
    m_known.push_back({line.section('|', 0, 0).trimmed(), line.section('|', 1).trimmed()});
  }
}

bool FindingLog::isKnown(const Finding& finding) const {
  for (const auto& [rule, words] : m_known)
    if (finding.rule == rule && (finding.screen + ' ' + finding.message).contains(words))
      return true;
  return false;
}

int FindingLog::unexpected() const {
  return int(std::count_if(m_findings.begin(), m_findings.end(),
                           [&](const Finding& f) { return !isKnown(f); }));
}

QString FindingLog::summary() const {
  std::map<QString, std::vector<const Finding*>> byRule;
  for (const Finding& finding : m_findings) byRule[finding.rule].push_back(&finding);
  QString text = QString("%1 finding(s), %2 of them known\n")
                     .arg(m_findings.size())
                     .arg(m_findings.size() - unexpected());
  for (const auto& [rule, findings] : byRule) {
    text += QString("\n== %1 (%2)\n").arg(rule).arg(findings.size());
    for (const Finding* finding : findings)
      text += QString("- %1[%2] %3\n    after: %4\n")
                  .arg(isKnown(*finding) ? "(known) " : "", finding->screen, finding->message,
                       finding->path.isEmpty() ? "(arrival)" : finding->path);
  }
  return text;
}

}  // namespace meridale::e2e
