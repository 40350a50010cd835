/*
 * Sends file operations to a cloud server over HTTP, each with the user's identity token. The
 * small operations share call, which checks the path, waits for the token, posts the path as JSON
 * and turns a refusal into a FileStoreError. An upload is a task of its own: send waits for the
 * token and posts the whole object, and finish turns the answer into the final state. Because an
 * upload can be paused, resumed or canceled while send is waiting, an attempt number and the state
 * decide whether it may go on.
 */
#include "platform/file_store/remote_file_store.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <stdexcept>

#include "packages/core/cloud_request.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

FileStoreError unreachable() {
  return FileStoreError("io-error", "The cloud server could not be reached.");
}

// The store's error for a refused request about `path`.
FileStoreError refusalOf(const CloudReply& reply, const std::string& path) {
  // Status 0 is taken as no answer at all. Otherwise a code from the server wins over the bare
  // status: a 503 without a code becomes "io-error" with "The server answered 503".
  if (reply.status == 0) return unreachable();
  const std::string code = reply.errorCode();
  if (code == "unauthenticated") return FileStoreError("unauthorized", "Not signed in");
  if (code == "object-not-found") return FileStoreError(code, "No object at " + path);
  if (!code.empty()) return FileStoreError(code, "The server refused " + path + " (" + code + ")");
  return FileStoreError("io-error", "The server answered " + std::to_string(reply.status));
}

QByteArray bearer(const std::string& token) { return "Bearer " + QByteArray::fromStdString(token); }

}  // namespace

class RemoteUploadTask : public UploadTask {
 public:
  RemoteUploadTask(RemoteFileStore* store, std::string path, QByteArray data, FileMetadata metadata)
      : m_store(store), m_data(std::move(data)), m_metadata(std::move(metadata)) {
    m_snapshot.path = std::move(path);
    m_snapshot.totalBytes = m_data.size();
    // From the event loop, so the caller connects to the first snapshot.
    QTimer::singleShot(0, this, [this] { startDetached(send()); });
  }
  // The reply is not a child of the task, so it would otherwise run on after the task is gone.
  ~RemoteUploadTask() override { dropRequest(); }

  UploadSnapshot current() const override { return m_snapshot; }

  bool pause() override {
    if (m_snapshot.state != UploadState::running) return false;
    dropRequest();
    // Nothing sent so far can be reused, as resume posts the whole object again. Reset before
    // setState, so the paused snapshot already says 0.
    m_snapshot.bytesTransferred = 0;
    setState(UploadState::paused);
    return true;
  }

  bool resume() override {
    if (m_snapshot.state != UploadState::paused) return false;
    setState(UploadState::running);
    // If the constructor's timer has not fired yet, it will call send as well; that later call
    // outdates this one, or finds its m_reply and stops.
    startDetached(send());
    return true;
  }

  QCoro::Task<bool> cancel() override {
    if (m_snapshot.state != UploadState::running && m_snapshot.state != UploadState::paused)
      co_return false;
    dropRequest();
    setState(UploadState::canceled);
    co_return true;
  }

 private:
  QCoro::Task<> send() {
    // Each send takes a new number, and dropRequest raises it too, so a send still waiting for its
    // token can tell that it is outdated.
    const int attempt = ++m_attempt;
    // The task may be destroyed during the wait, so self must be checked before a member is used
    // again.
    QPointer<RemoteUploadTask> self(this);
    if (!isSafeStoragePath(m_snapshot.path)) {
      fail("Invalid path: " + m_snapshot.path);
      co_return;
    }
    std::optional<std::string> token;
    // A failing token source is treated like nobody signed in: token stays empty.
    try {
      auto asking = m_store->m_options.identityToken();
      token = co_await std::move(asking);
    } catch (const std::exception&) {
    }
    // Paused, cancelled or sent again meanwhile.
    if (!self || attempt != m_attempt || m_snapshot.state != UploadState::running || m_reply)
      co_return;
    if (!token || token->empty()) {
      fail("Not signed in");
      co_return;
    }
    QUrl url = m_store->endpoint("upload");
    QUrlQuery query;
    query.addQueryItem("path", QString::fromStdString(m_snapshot.path));
    url.setQuery(query);
    QNetworkRequest request = cloudRequest(url);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader,
        QByteArray::fromStdString(m_metadata.contentType.empty() ? "application/octet-stream"
                                                                 : m_metadata.contentType));
    request.setRawHeader("Authorization", bearer(*token));
    if (!m_metadata.customMetadata.empty()) {
      ordered_json custom = ordered_json::object();
      for (const auto& [key, value] : m_metadata.customMetadata) custom[key] = value;
      request.setRawHeader("X-Meridale-Metadata", QByteArray::fromStdString(custom.dump()));
    }
    request.setTransferTimeout(int(m_store->m_options.requestTimeout.count()));
    m_reply = m_store->m_network->post(request, m_data);
    // Of 100 bytes, a report of 40 is passed on, a repeated 40 is not, and 100 waits for finish.
    connect(m_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
      // The whole object counts as stored only once the server says so.
      if (sent >= m_snapshot.totalBytes || sent <= m_snapshot.bytesTransferred) return;
      m_snapshot.bytesTransferred = sent;
      emit snapshot(m_snapshot);
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });
  }

  void finish() {
    QNetworkReply* reply = m_reply;
    // Cleared before a signal goes out, so a listener that calls back into the task does not touch
    // the ended reply. It is freed by deleteLater because it is still emitting finished.
    m_reply = nullptr;
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    const CloudReply answer = readCloudReply(*reply);
    if (!answer.ok()) {
      fail(refusalOf(answer, m_snapshot.path).what());
      return;
    }
    m_snapshot.bytesTransferred = m_snapshot.totalBytes;
    setState(UploadState::success);
  }

  // Forgets the request in flight; the server stores nothing of a body it did not get whole.
  void dropRequest() {
    ++m_attempt;
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // abort emits finished; without the disconnect that would run finish and report a dropped
    // upload as an error.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }

  void fail(const std::string& message) {
    setState(UploadState::error);
    emit failed(QString::fromStdString(message));
  }

  void setState(UploadState state) {
    m_snapshot.state = state;
    emit snapshot(m_snapshot);
  }

  RemoteFileStore* m_store;
  QByteArray m_data;
  FileMetadata m_metadata;
  UploadSnapshot m_snapshot;
  QPointer<QNetworkReply> m_reply;
  int m_attempt = 0;
};

RemoteFileStore::RemoteFileStore(Options options)
    : m_options(std::move(options)), m_network(std::make_unique<QNetworkAccessManager>()) {
  const QUrl& address = m_options.serverAddress;
  if (!isAcceptableCloudAddress(address))
    throw std::invalid_argument(
        "The cloud server address must be https, or plain http to this machine only.");
  m_server = cloudEndpoint(address.adjusted(QUrl::NormalizePathSegments), "");
}

// Defined here, where QNetworkAccessManager is complete; the header only declares it, and
// unique_ptr needs the full type to delete it.
RemoteFileStore::~RemoteFileStore() = default;

QUrl RemoteFileStore::endpoint(const QString& op) const {
  return cloudEndpoint(m_server, "/v1/files/" + op);
}

QCoro::Task<ordered_json> RemoteFileStore::call(QString op, std::string path) {
  // Checked before the token is asked for, so a malformed path costs no request.
  if (!isSafeStoragePath(path)) throw FileStoreError("invalid-path", "Invalid path: " + path);
  auto asking = m_options.identityToken();
  const std::optional<std::string> token = co_await std::move(asking);
  if (!token || token->empty()) throw FileStoreError("unauthorized", "Not signed in");
  QNetworkRequest request = cloudRequest(endpoint(op));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setRawHeader("Authorization", bearer(*token));
  // One pair in double braces becomes an object, {"path": "a/b.png"}, not an array.
  const ordered_json body = {{"path", path}};
  auto posting = postToCloud(*m_network, request, QByteArray::fromStdString(body.dump()),
                             m_options.requestTimeout);
  const CloudReply reply = co_await std::move(posting);
  if (!reply.ok()) throw refusalOf(reply, path);
  // Holds for deletes too, whose answer is not used; the other callers can then look up keys
  // without checking the type.
  if (!reply.body.is_object()) throw FileStoreError("io-error", "The server's answer is not JSON");
  co_return reply.body;
}

std::shared_ptr<UploadTask> RemoteFileStore::putData(const std::string& path, QByteArray data,
                                                     FileMetadata metadata) {
  return std::make_shared<RemoteUploadTask>(this, path, std::move(data), std::move(metadata));
}

QCoro::Task<QString> RemoteFileStore::downloadUrl(std::string path) {
  auto asking = call("downloadUrl", path);
  const ordered_json answer = co_await std::move(asking);
  const auto url = answer.find("url");
  if (url == answer.end() || !url->is_string())
    throw FileStoreError("io-error", "The server's answer has no address");
  co_return QString::fromStdString(url->get<std::string>());
}

QCoro::Task<FileMetadata> RemoteFileStore::metadata(std::string path) {
  auto asking = call("metadata", path);
  const ordered_json answer = co_await std::move(asking);
  FileMetadata result;
  // Missing fields are tolerated: no content type gives an empty one, and custom entries that are
  // not strings are left out.
  result.contentType = answer.value("contentType", "");
  if (const auto custom = answer.find("customMetadata");
      custom != answer.end() && custom->is_object())
    for (const auto& [key, value] : custom->items())
      if (value.is_string()) result.customMetadata[key] = value.get<std::string>();
  co_return result;
}

QCoro::Task<void> RemoteFileStore::remove(std::string path) {
  auto removing = call("delete", path);
  co_await std::move(removing);
}

QCoro::Task<void> RemoteFileStore::removeFolder(std::string folder) {
  // The folder goes through the same path check and error mapping as a single object.
  auto removing = call("deleteFolder", folder);
  co_await std::move(removing);
}

}  // namespace meridale
