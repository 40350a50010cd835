#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/app_process.h"
#include "tests/e2e/cloud_server_process.h"

namespace meridale::e2e {

/// Where a journey's devices keep their accounts and documents.
enum class CloudBackend { embedded, server };

/// The back end's name as a journey's parameter: "Embedded" or "Server".
std::string cloudBackendName(const ::testing::TestParamInfo<CloudBackend>& info);

/// The cloud of one journey, which all its devices share: the embedded cloud in a folder of
/// the test's, or a meridale-cloud of the test's own.
class JourneyCloud {
 public:
  /// Why `backend` cannot run on this machine, for the journey to skip; none when it can.
  static std::optional<QString> unavailableReason(CloudBackend backend);

  /// Starts the back end; `ready()` is false (and the test failed saying why) when it did not.
  /// With `smtpUrl` set its mail goes to that SMTP server (on the server, linking to the
  /// server's own pages), else into a folder.
  explicit JourneyCloud(CloudBackend backend, const QString& smtpUrl = {});

  bool ready() const;
  /// `options` with this cloud, for a device of the journey.
  AppProcess::Options device(AppProcess::Options options = {}) const;
  /// Waits up to `timeoutMs` for the cloud to have mailed a verification link; false when
  /// none came.
  bool awaitVerificationMail(int timeoutMs = 10000) const;
  /// Waits up to `timeoutMs` for a `mode` mail newer than `after` (a link seen before, or
  /// empty) and gives its link; empty (and a test failure) when none came.
  QString awaitActionLink(const QString& mode, const QString& after = {},
                          int timeoutMs = 15000) const;
  /// The documents of `collection` as the cloud holds them, read past every app.
  std::vector<Json> documents(const std::string& collection) const;

 private:
  QString mailFolder() const;

  QTemporaryDir m_folder;
  QString m_smtpUrl;
  std::unique_ptr<CloudServerProcess> m_server;
};

}  // namespace meridale::e2e
