/*
 * Brings up a server process for one test and reads back what it stored. The constructor works in
 * a fixed order: database, mail folder, key file, options, then the process that is given them. A
 * missing database or port is recorded as a test failure, not thrown, and leaves no server, so
 * address() is empty. documents() asks the database over a connection of its own, not through the
 * server.
 */
#include "tests/e2e/cloud_server_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include "server/pg_connection.h"
#include "server/tests/postgres_fixture.h"
#include "server/tests/server_process.h"
#include "tests/e2e/mail_outbox.h"

namespace meridale::e2e {
// One installed version with an initdb is enough; a missing folder lists no versions and so gives
// the reason.
std::optional<QString> CloudServerProcess::unavailableReason() {
  const QDir versions("/usr/lib/postgresql");
  for (const QString& version : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (QFile::exists(versions.filePath(version + "/bin/initdb"))) return std::nullopt;
  return QStringLiteral(
      "No PostgreSQL server is installed (scripts/setup installs one): the journeys against "
      "meridale-cloud are skipped.");
}

CloudServerProcess::CloudServerProcess(ServerMail mail) {
  try {
    m_databaseUrl = PostgresFixture::instance().createDatabase();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "no database for the cloud server: " << error.what();
    return;
  }
  QDir().mkpath(mailFolder());
  const QString key = ServerProcess::writeKeyFile(m_folder.path(), QByteArray(32, 'e'));
  QStringList more;
  if (!mail.smtpUrl.isEmpty()) more << "--smtp-url" << mail.smtpUrl;
  if (mail.linkPages) {
    // The public origin is a setting, so the port is chosen before the server starts.
    QTcpServer probe;
    // Port 0 lets the system pick a free port; the probe must be closed before the server can bind
    // it.
    probe.listen(QHostAddress::LocalHost, 0);
    const QString port = QString::number(probe.serverPort());
    probe.close();
    more << "--port" << port << "--public-origin"
         << "http://127.0.0.1:" + port;
  }
  m_server = std::make_unique<ServerProcess>(m_databaseUrl, key, mailFolder(), more);
  if (m_server->port() == 0) {
    ADD_FAILURE() << "meridale-cloud did not come up";
    m_server.reset();
  }
}

// Defined here because the header only forward-declares ServerProcess, and unique_ptr needs the
// whole type to delete it. m_server is declared last, so it is destroyed before the folder that
// holds its mails.
CloudServerProcess::~CloudServerProcess() = default;

QString CloudServerProcess::address() const {
  return m_server ? QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()) : QString();
}

std::vector<nlohmann::json> CloudServerProcess::documents(const std::string& collection) const {
  std::vector<nlohmann::json> found;
  if (m_databaseUrl.empty()) return found;
  try {
    PgConnection db(m_databaseUrl);
    const PgResult rows = db.exec("SELECT body FROM documents WHERE collection = $1", {collection});
    for (int row = 0; row < rows.rows(); ++row)
      found.push_back(nlohmann::json::parse(rows.text(row, 0), nullptr, false));
  } catch (const PgError& error) {
    ADD_FAILURE() << "could not read the server's documents: " << error.what();
  }
  return found;
}

}  // namespace meridale::e2e
