/*
 * Records analytics events in memory and, when a file path is set, also as one JSON line each in a
 * local file. The setters change state that later events pick up; events already recorded keep the
 * user and parameters they had. No coroutine here awaits anything, so each does its work without
 * suspending.
 */
#include "platform/analytics/embedded_analytics.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {
constexpr const char* kNotRemoved = "Could not remove the analytics record.";
}  // namespace

EmbeddedAnalytics::Options EmbeddedAnalytics::defaultOptions() {
  return {.filePath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                      "/analytics.jsonl"};
}

EmbeddedAnalytics::EmbeddedAnalytics() : EmbeddedAnalytics(Options{}) {}

EmbeddedAnalytics::EmbeddedAnalytics(Options options) : m_options(std::move(options)) {}

QCoro::Task<> EmbeddedAnalytics::setAnalyticsCollectionEnabled(bool enabled) {
  m_enabled = enabled;
  co_return;
}

QCoro::Task<> EmbeddedAnalytics::setDefaultEventParameters(AnalyticsParams params) {
  m_defaults = std::move(params);
  co_return;
}

QCoro::Task<> EmbeddedAnalytics::setUserProperty(std::string name, std::string value) {
  m_userProperties[name] = std::move(value);
  co_return;
}

QCoro::Task<> EmbeddedAnalytics::setUserId(std::optional<std::string> id) {
  m_userId = std::move(id);
  co_return;
}

QCoro::Task<> EmbeddedAnalytics::logEvent(std::string name, AnalyticsParams params) {
  // Events logged while collection is off are dropped, not queued for later.
  if (!m_enabled) co_return;
  // Works on a copy so the defaults stay unchanged; defaults that are not an object count as
  // empty.
  AnalyticsParams merged = m_defaults.is_object() ? m_defaults : AnalyticsParams::object();
  if (params.is_object()) {
    // The event's own value wins: defaults {"a":1} with {"a":2,"b":3} give {"a":2,"b":3}.
    for (const auto& [key, value] : params.items()) merged[key] = value;
  }
  AnalyticsEvent event{std::move(name), std::move(merged), m_userId,
                       m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch()};
  // Written before the move below, which would leave the event's fields emptied.
  append(event);
  m_events.push_back(std::move(event));
}

QCoro::Task<> EmbeddedAnalytics::resetAnalyticsData() {
  // The default parameters and the enabled flag stay as they are.
  m_userId.reset();
  m_events.clear();
  if (m_options.filePath.isEmpty()) co_return;
  // The rotated file holds earlier events, so both have to go. A missing file is no failure, and a
  // failed removal is logged without stopping the loop.
  for (const QString& path : {m_options.filePath, m_options.filePath + ".1"}) {
    if (QFile::exists(path) && !QFile::remove(path))
      VellLogger::error<EmbeddedAnalytics>(
          kNotRemoved, {.data = nlohmann::ordered_json{{"path", path.toStdString()}}});
  }
}

void EmbeddedAnalytics::append(const AnalyticsEvent& event) {
  if (m_options.filePath.isEmpty()) return;
  const QString& path = m_options.filePath;
  // Opening a file does not create its directory.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The size is tested before writing, so a file may pass the limit by its last line. A missing
  // file has size 0 and is not rotated.
  if (QFileInfo(path).size() >= kRotateBytes) {
    // QFile::rename does not overwrite, so the older file has to be removed first; this leaves at
    // most two files.
    QFile::remove(path + ".1");
    QFile::rename(path, path + ".1");
  }
  nlohmann::ordered_json line = {{"time", event.timestampMs}, {"name", event.name}};
  // The key is left out when no user is set, rather than written as null.
  if (event.userId) line["user_id"] = *event.userId;
  line["params"] = event.params;
  QFile file(path);
  if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) return;
  file.write(QByteArray::fromStdString(line.dump()) + '\n');
}

}  // namespace meridale
