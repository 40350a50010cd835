#include "server/tests/postgres_fixture.h"

#include <unistd.h>

#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>

#include "server/pg_connection.h"

namespace meridale {

namespace {

constexpr const char* kUser = "meridale";

QString findBinFolder() {
  const QDir versions("/usr/lib/postgresql");
  for (const QString& version :
       versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
    if (QFile::exists(versions.filePath(version + "/bin/initdb")))
      return versions.filePath(version + "/bin");
  throw std::runtime_error("No PostgreSQL server is installed (scripts/setup installs one).");
}

}  // namespace

PostgresFixture& PostgresFixture::instance() {
  static const std::unique_ptr<PostgresFixture> fixture = [] {
    auto made = notStarted();
    made->start();
    return made;
  }();
  return *fixture;
}

std::unique_ptr<PostgresFixture> PostgresFixture::notStarted() {
  std::unique_ptr<PostgresFixture> fixture(new PostgresFixture());
  fixture->makeData();
  return fixture;
}

PostgresFixture::PostgresFixture() : m_binFolder(findBinFolder()), m_asNobody(::geteuid() == 0) {
  char pattern[] = "/tmp/meridale-pg-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("Could not make a folder for PostgreSQL.");
  m_folder = QString::fromLocal8Bit(pattern);
  if (m_asNobody && ::chown(pattern, 65534, 65534) != 0)
    throw std::runtime_error("Could not hand the PostgreSQL folder to nobody.");
}

PostgresFixture::~PostgresFixture() {
  run(m_binFolder + "/pg_ctl", {"-D", m_folder + "/data", "-m", "immediate", "-w", "stop"});
  QDir(m_folder).removeRecursively();
}

int PostgresFixture::run(const QString& program, const QStringList& arguments, QString* output) {
  QProcess process;
  process.setWorkingDirectory(m_folder);
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (m_asNobody)
    process.start(
        "setpriv",
        QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + arguments);
  else
    process.start(program, arguments);
  process.waitForFinished(60'000);
  if (output) *output = QString::fromLocal8Bit(process.readAll());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString PostgresFixture::templateFolder() const {
  // The cluster initdb makes depends only on the server version and the options below:
  // made once for this machine user, it is copied by every later run, which is much faster.
  const QString version = QDir(m_binFolder).filePath("..");
  return QStringLiteral("%1/meridale-pg-template-%2-u%3-v2")
      .arg(QDir::tempPath(), QFileInfo(QDir::cleanPath(version)).fileName())
      .arg(::geteuid());
}

void PostgresFixture::makeData() {
  QString output;
  const QString data = m_folder + "/data";
  const QString shared = templateFolder();
  if (!QFile::exists(shared + "/PG_VERSION")) {
    const QString fresh = m_folder + "/template";
    if (run(m_binFolder + "/initdb",
            {"-D", fresh, "-U", kUser, "--auth-local=trust", "--auth-host=reject", "-E", "UTF8",
             "--no-locale", "--no-sync"},
            &output) != 0)
      throw std::runtime_error("initdb failed: " + output.toStdString());
    // Renaming is atomic: another binary sees a whole template or none. Losing the race to
    // one started at the same time leaves ours to be used here only.
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(shared).constData()) != 0)
      QDir(fresh).rename(fresh, data);
  }
  if (!QFile::exists(data + "/PG_VERSION") && run("cp", {"-a", "--", shared, data}, &output) != 0)
    throw std::runtime_error("Could not copy the PostgreSQL template: " + output.toStdString());
}

void PostgresFixture::start() {
  QString output;
  const QString data = m_folder + "/data";
  // No TCP listener: the socket lives in this binary's own folder (mode 0700), so only its
  // owner reaches the cluster, whose local connections are trusted.
  // Tests need no durability; a benchmark of commits does (MERIDALE_PG_DURABLE=1).
  const bool durable = qEnvironmentVariable("MERIDALE_PG_DURABLE") == "1";
  const QString settings =
      QStringLiteral("-p %1 -k %2 -c listen_addresses='' -c max_connections=300")
          .arg(m_port)
          .arg(m_folder) +
      (durable ? QString()
               : QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"));
  if (run(m_binFolder + "/pg_ctl",
          {"-D", data, "-o", settings, "-l", m_folder + "/log", "-w", "start"}, &output) != 0)
    throw std::runtime_error("PostgreSQL did not start: " + output.toStdString());
}

std::string PostgresFixture::databaseUrl(const std::string& name) const {
  return "host=" + m_folder.toStdString() + " port=" + std::to_string(m_port) + " user=" + kUser +
         " dbname=" + name;
}

std::string PostgresFixture::createDatabase() {
  const std::string name =
      "test_" + std::to_string(::getpid()) + "_" + std::to_string(++m_databases);
  PgConnection admin(databaseUrl("postgres"));
  admin.exec("CREATE DATABASE " + name);
  return databaseUrl(name);
}

}  // namespace meridale
