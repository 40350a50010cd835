#pragma once

#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/file_store/file_store.h"

class QNetworkAccessManager;

namespace meridale {

/// The file store of a meridale-cloud server, over its files endpoints: every request carries
/// the signed-in user's identity token, and the server applies the storage rules. A server
/// out of reach fails "io-error".
class RemoteFileStore : public FileStore {
 public:
  /// Completes with the signed-in user's identity token, or none when nobody is signed in.
  using TokenSource = std::function<QCoro::Task<std::optional<std::string>>()>;

  struct Options {
    /// The server: an https address, or http to this machine only.
    QUrl serverAddress;
    TokenSource identityToken;
    /// How long one request may take, from sending to the whole answer.
    std::chrono::milliseconds requestTimeout{60000};
  };

  /// Throws std::invalid_argument for an address that is neither https nor a plain one to
  /// this machine.
  explicit RemoteFileStore(Options options);
  ~RemoteFileStore() override;

  /// Sends the object in one request; pausing drops what was sent, resuming sends it again.
  std::shared_ptr<UploadTask> putData(const std::string& path, QByteArray data,
                                      FileMetadata metadata) override;
  QCoro::Task<QString> downloadUrl(std::string path) override;
  QCoro::Task<FileMetadata> metadata(std::string path) override;
  QCoro::Task<void> remove(std::string path) override;
  /// Fails "unavailable": the server offers no way to list or delete a folder.
  QCoro::Task<void> removeFolder(std::string folder) override;

 private:
  friend class RemoteUploadTask;
  QUrl endpoint(const QString& op) const;
  // Posts {"path"} to the files operation `op`; the answer, or the FileStoreError it carries.
  QCoro::Task<nlohmann::ordered_json> call(QString op, std::string path);

  Options m_options;
  QUrl m_server;
  std::unique_ptr<QNetworkAccessManager> m_network;
};

}  // namespace meridale
