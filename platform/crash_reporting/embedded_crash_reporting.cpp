/*
 * Turns a captured exception into one JSON file, joining it with the start options, the breadcrumb
 * trail and the current user. Options, trail and user are guarded by one mutex, while the folder
 * and the clock are set in the constructor and not reassigned here. Captures and breadcrumbs have
 * an effect only once start has stored the options. A capture builds the report, writes it through
 * a temporary file, commits it, and only then trims the folder.
 */
#include "platform/crash_reporting/embedded_crash_reporting.h"

#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

QString defaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/crash_reports";
}

std::string isoTime(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

// Flattens the segments into one list in trace order, so the borders between segments are not
// kept. A frame without a member has no "function" key rather than an empty one.
Json framesOf(const StackTrace& trace) {
  Json frames = Json::array();
  for (const StackSegment& segment : trace.segments) {
    for (const StackFrame& frame : segment) {
      Json entry = {{"library", frame.library}};
      if (frame.member) entry["function"] = *frame.member;
      entry["line"] = frame.line;
      entry["column"] = frame.column;
      frames.push_back(std::move(entry));
    }
  }
  return frames;
}

Json breadcrumbJson(const Breadcrumb& crumb) {
  Json entry = {{"timestamp", isoTime(crumb.timestampMs)},
                {"category", crumb.category},
                {"level", crashLevelName(crumb.level)},
                {"message", crumb.message}};
  if (!crumb.data.empty()) entry["data"] = crumb.data;
  return entry;
}

}  // namespace

EmbeddedCrashReporting::EmbeddedCrashReporting() : EmbeddedCrashReporting(Options{}) {}

EmbeddedCrashReporting::EmbeddedCrashReporting(Options options)
    : m_folder(options.folder.isEmpty() ? defaultFolder() : options.folder),
      m_nowMs(std::move(options.nowMs)) {}

// Takes no lock: captureException calls it while holding the mutex, recordNavigation without it.
qint64 EmbeddedCrashReporting::now() const {
  return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void EmbeddedCrashReporting::start(CrashReportingOptions options) {
  const std::lock_guard lock(m_mutex);
  // Starting again replaces the options but keeps the trail and the user gathered so far.
  m_options = std::move(options);
}

bool EmbeddedCrashReporting::isStarted() const {
  const std::lock_guard lock(m_mutex);
  return m_options.has_value();
}

std::string EmbeddedCrashReporting::captureException(const CapturedException& exception,
                                                     const CaptureScope& scope) {
  // The try also covers building the JSON text: dump throws on a string that is not valid UTF-8,
  // and such a report ends as an empty identifier.
  try {
    const std::lock_guard lock(m_mutex);
    if (!m_options) return {};
    const qint64 time = now();
    const std::string id = QUuid::createUuid().toString(QUuid::Id128).toStdString();

    Json value = {{"type", exception.type},
                  {"value", exception.value},
                  {"mechanism", {{"type", exception.mechanism}, {"handled", exception.handled}}}};
    if (exception.stackTrace) value["stacktrace"] = {{"frames", framesOf(*exception.stackTrace)}};

    // A scope without a level gives "error". The exception sits in a one-element "values" array,
    // so readers have to index it.
    Json report = {{"event_id", id},
                   {"timestamp", isoTime(time)},
                   {"level", crashLevelName(scope.level.value_or(CrashLevel::error))},
                   {"platform", "native"},
                   {"release", m_options->release},
                   {"dist", m_options->distribution},
                   {"environment", m_options->environment},
                   {"exception", {{"values", Json::array({std::move(value)})}}}};
    if (!scope.contexts.empty()) report["contexts"] = scope.contexts;
    if (m_user) report["user"] = {{"id", m_user->id}};
    Json crumbs = Json::array();
    for (const Breadcrumb& crumb : m_breadcrumbs) crumbs.push_back(breadcrumbJson(crumb));
    report["breadcrumbs"] = std::move(crumbs);

    // mkpath also creates missing parents and succeeds when the folder is already there, so it can
    // run for each report.
    if (!QDir().mkpath(m_folder)) return {};
    // Zero-padded time first: names sort oldest first, which is what pruning removes.
    const QString name = QStringLiteral("%1-%2.json")
                             .arg(time, 13, 10, QLatin1Char('0'))
                             .arg(QString::fromStdString(id));
    // Unbuffered, so a full disk fails the write itself; QSaveFile would keep a file whose
    // buffered bytes never reached the disk, and pruning would drop a real report for it.
    QSaveFile file(m_folder + "/" + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return {};
    const QByteArray bytes = QByteArray::fromStdString(report.dump(2));
    // A short write or a failed fsync discards the temporary file. Syncing comes before commit, so
    // the final name appears only once the bytes were flushed.
    if (file.write(bytes) != bytes.size() || ::fsync(file.handle()) != 0) {
      file.cancelWriting();
      return {};
    }
    if (!file.commit()) return {};
    // Pruning after the commit means that a failed report costs no older one.
    prune();
    return id;
  } catch (...) {
    // A report that cannot be made must not add a failure of its own.
    return {};
  }
}

void EmbeddedCrashReporting::prune() const {
  QDir dir(m_folder);
  QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  // With 53 names the condition holds for i = 0, 1 and 2, so the three oldest go; with 50 or fewer
  // nothing is removed. Any .json file in the folder counts, whoever wrote it.
  for (qsizetype i = 0; i + kMaxReports < names.size(); ++i) dir.remove(names[i]);
}

void EmbeddedCrashReporting::addBreadcrumb(Breadcrumb breadcrumb) {
  const std::lock_guard lock(m_mutex);
  if (!m_options) return;
  m_breadcrumbs.push_back(std::move(breadcrumb));
  while (m_breadcrumbs.size() > static_cast<size_t>(kMaxBreadcrumbs)) m_breadcrumbs.pop_front();
}

void EmbeddedCrashReporting::setUser(std::optional<CrashUser> user) {
  const std::lock_guard lock(m_mutex);
  // The trail tells what the user did: it leaves with them, not into the next one's reports.
  const bool left = m_user && (!user || user->id != m_user->id);
  // Going from uid-1 to uid-2 or to no user clears the trail; a first sign-in or setting the same
  // id again keeps it.
  if (left) m_breadcrumbs.clear();
  m_user = std::move(user);
}

// Leaves locking and the started check to addBreadcrumb, so a page change before start is dropped
// there.
void EmbeddedCrashReporting::recordNavigation(const QString& from, const QString& to) {
  addBreadcrumb({.message = {},
                 .category = "navigation",
                 .level = CrashLevel::info,
                 .timestampMs = now(),
                 .data = {{"from", from.toStdString()}, {"to", to.toStdString()}}});
}

}  // namespace meridale
