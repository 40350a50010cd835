#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <vector>

namespace meridale {

/// A file handed over from memory: nothing is written to disk for it.
struct ShareFile {
  QByteArray bytes;
  /// The name the receiver sees, with its extension.
  QString name;
  /// "image/png".
  QString mimeType;

  friend bool operator==(const ShareFile&, const ShareFile&) = default;
};

/// What one share carries; empty text or subject means none.
struct ShareRequest {
  QString text;
  QString subject;
  std::vector<ShareFile> files;

  friend bool operator==(const ShareRequest&, const ShareRequest&) = default;
};

/// The platform's share sheet. Provided on a widget for the views below it; the outcome of a
/// share is not reported. A failure throws into the awaiting caller.
class ShareService : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  /// Offers `request` to the user; `origin` is the object the share starts from (the in-app
  /// sheet opens over its window). Completes when the sheet is closed.
  virtual QCoro::Task<> share(ShareRequest request, QObject* origin) = 0;
};

}  // namespace meridale
