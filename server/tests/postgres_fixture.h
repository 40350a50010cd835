#pragma once

#include <QString>
#include <memory>
#include <string>

namespace meridale {

/// A PostgreSQL cluster of the test binary's own, in a temporary folder that holds its only
/// socket (no TCP listener), started on first use and stopped when the binary ends. Run as root
/// (CI), the cluster belongs to "nobody", since PostgreSQL refuses to run as root.
class PostgresFixture {
 public:
  /// The running cluster; throws `std::runtime_error` when it cannot be started.
  static PostgresFixture& instance();
  /// Another cluster, made but not yet started, for a server that starts before its database;
  /// stopped and removed with the object. Throws `std::runtime_error`.
  static std::unique_ptr<PostgresFixture> notStarted();
  ~PostgresFixture();

  /// Starts the cluster (and waits until it takes connections); throws `std::runtime_error`.
  void start();
  /// A new, empty database and its connection string, so each test starts clean.
  std::string createDatabase();
  /// The connection string of database `name` ("postgres" is in every cluster).
  std::string databaseUrl(const std::string& name) const;

  /// The number in the socket's name, not a TCP port.
  quint16 port() const { return m_port; }

 private:
  PostgresFixture();
  // Copies the data folder from the template, made first when there is none.
  void makeData();
  QString templateFolder() const;
  int run(const QString& program, const QStringList& arguments, QString* output = nullptr);

  QString m_folder;
  QString m_binFolder;
  quint16 m_port = 5432;
  int m_databases = 0;
  bool m_asNobody = false;
};

}  // namespace meridale
