#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace meridale {
class ServerProcess;
}

namespace meridale::e2e {

/// How a test's server mails: into its mail folder unless `smtpUrl` is set; with `linkPages`
/// the mails link to its own pages instead of the app.
struct ServerMail {
  QString smtpUrl;
  bool linkPages = false;
};

/// A meridale-cloud of the test's own on loopback, on a fresh database of the test binary's
/// throw-away PostgreSQL cluster, writing its mails into a folder of the test's.
class CloudServerProcess {
 public:
  /// Why no server can run on this machine (PostgreSQL is not installed), or none.
  static std::optional<QString> unavailableReason();

  /// Starts the server; `address()` is empty (and the test failed saying why) when it did
  /// not come up.
  explicit CloudServerProcess(ServerMail mail = {});
  ~CloudServerProcess();
  CloudServerProcess(const CloudServerProcess&) = delete;
  CloudServerProcess& operator=(const CloudServerProcess&) = delete;

  /// "http://127.0.0.1:PORT", for the app's "--cloud".
  QString address() const;
  QString mailFolder() const { return m_folder.path() + "/mail"; }

  /// The documents of `collection` as the server's database holds them, read past every
  /// app; empty when the database cannot be read.
  std::vector<nlohmann::json> documents(const std::string& collection) const;

 private:
  QTemporaryDir m_folder;
  std::string m_databaseUrl;
  std::unique_ptr<ServerProcess> m_server;
};

}  // namespace meridale::e2e
