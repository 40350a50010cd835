/*
 * Collects what a crawl found and sorts the expected from the unexpected. add() drops repeats,
 * while loadKnown() fills a separate list of patterns. Whether a finding is known is not stored
 * but worked out against that list on each question, so unexpected() and summary() reflect the
 * patterns loaded by then.
 */
#include "tests/e2e/crawl_findings.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace meridale::e2e {

bool FindingLog::add(Finding finding) {
  // The path and the control are no part of the key: the same message on the same screen after
  // other presses is a repeat, and the path of the first one stays.
  const std::string key =
      (finding.rule + "\n" + finding.screen + "\n" + finding.message).toStdString();
  if (!m_seen.insert(key).second) return false;
  m_findings.push_back(std::move(finding));
  return true;
}

bool KnownFinding::matches(const Finding& finding) const {
  if (finding.rule != rule || !finding.message.contains(words)) return false;
  if (control != (finding.control.isEmpty() ? QString("-") : finding.control)) return false;
  // "guest: /settings + meridale::StupidBottomSheet": the state is no part of the screen.
  const QString screen = finding.screen.section(": ", 1);
  return std::any_of(screens.begin(), screens.end(), [&](const QString& pattern) {
    // "*" stands for any run of characters, slashes too; all else is literal.
    QStringList pieces = pattern.split('*');
    for (QString& piece : pieces) piece = QRegularExpression::escape(piece);
    return QRegularExpression(QRegularExpression::anchoredPattern(pieces.join(".*")))
        .match(screen)
        .hasMatch();
  });
}

void FindingLog::loadKnown(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read the known findings " + path.toStdString());
  for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
    // The first '#' starts the reason, so no field can contain one.
    const QString line = raw.section('#', 0, 0).trimmed();
    if (line.isEmpty()) continue;
    const QStringList fields = line.split('|');
    // Only the words may be empty, and empty words are found in every message; the other three
    // fields must say something.
    if (fields.size() != 4 || fields[0].trimmed().isEmpty() || fields[1].trimmed().isEmpty() ||
        fields[2].trimmed().isEmpty())
      throw std::runtime_error("a known finding needs \"rule | screens | control | words\": " +
                               raw.toStdString());
    QStringList screens;
    for (const QString& screen : fields[1].split(',')) screens << screen.trimmed();
    m_known.push_back({fields[0].trimmed(), screens, fields[2].trimmed(), fields[3].trimmed()});
  }
}

bool FindingLog::isKnown(const Finding& finding) const {
  return std::any_of(m_known.begin(), m_known.end(),
                     [&](const KnownFinding& known) { return known.matches(finding); });
}

int FindingLog::unexpected() const {
  return int(std::count_if(m_findings.begin(), m_findings.end(),
                           [&](const Finding& f) { return !isKnown(f); }));
}

QString FindingLog::summary() const {
  // The pointers stay valid because m_findings does not change while the summary is built. The map
  // prints the rules in sorted order, and each group keeps the order found.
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
