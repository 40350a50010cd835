#pragma once

#include <QByteArray>
#include <QCache>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QNetworkAccessManager;
class QWidget;

namespace meridale {

// A decoded picture, or why there is none.
struct ImageResult {
  QImage image;
  QString error;
  bool ok() const { return error.isEmpty(); }
};

// Reads a picture from its bytes; with `decodeWidth` above 0 a wider picture is decoded
// at that width (aspect kept), so a thumbnail never holds the full-size pixels.
ImageResult decodeImage(const QByteArray& bytes, int decodeWidth);
// The application asset at `assetPath`, from the Qt resources (":/" + path).
ImageResult loadAsset(const QString& assetPath, int decodeWidth);

// Network pictures by address, kept in memory so that each address is fetched once.
// Loads of one address that are in flight at the same time share one request.
class ImageCache : public QObject {
  Q_OBJECT
 public:
  // Fetches the bytes at an address; fails by throwing.
  using Loader = std::function<QCoro::Task<QByteArray>(QString url)>;
  using Done = std::function<void(const ImageResult&)>;

  // Larger downloads are refused.
  static constexpr qint64 kMaxDownloadBytes = 20 * 1024 * 1024;

  // Without a loader the cache downloads over HTTP(S) itself.
  explicit ImageCache(Loader loader = {}, QObject* parent = nullptr);
  ~ImageCache() override;

  // Calls `done` with the picture at `url` decoded at `decodeWidth` (0: full size): at once
  // when the address is cached, else when its download ends, unless `context` is gone.
  void fetch(const QString& url, int decodeWidth, QObject* context, Done done);
  // The same as a coroutine; throws ImageLoadError when the picture cannot be had, also
  // when the cache is destroyed first.
  QCoro::Task<QImage> load(QString url, int decodeWidth = 0);
  // The picture when `url` is already cached, else a null image.
  QImage cached(const QString& url, int decodeWidth = 0);

  // Forgets every picture kept, for a sign-out; downloads in flight still answer their callers.
  void clear();

  // The one folder whose files may be shown by a "file://" address: the on-device file store.
  // Without it, and for files outside it, such addresses fail, so a picture address read from
  // the cloud cannot show other files of this machine.
  void setLocalPictureFolder(const QString& folder);

  // Whether a download is still running.
  bool hasPendingLoads() const { return !m_inFlight.empty(); }

  // The cache provided above `widget`, else the application's shared one.
  static ImageCache* of(const QWidget* widget);
  static ImageCache* shared();

 signals:
  // The last running download has ended and its callers have their pictures.
  void loadsSettled();

 private:
  struct Waiter {
    QPointer<QObject> context;
    int decodeWidth;
    Done done;
  };
  QCoro::Task<> download(QString url);
  QCoro::Task<QByteArray> fetchOverNetwork(QString url);
  ImageResult decodeCached(const QString& url, int decodeWidth);

  Loader m_loader;
  QNetworkAccessManager* m_network = nullptr;
  QString m_localFolder;                // canonical, with a trailing slash; empty: none
  QCache<QString, QByteArray> m_bytes;  // by address; cost in KiB
  QCache<QString, QImage> m_decoded;    // by address and decode width; cost in KiB
  std::map<QString, std::vector<Waiter>> m_inFlight;
};

// Thrown by ImageCache::load.
class ImageLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Image sources for screens that need a picture rather than a view.
namespace UniversalImageProvider {
// The picture at `url`, through the image cache at scale 1. Throws ImageLoadError.
QCoro::Task<QImage> cached(QString url, ImageCache* cache = nullptr);
}  // namespace UniversalImageProvider

// Whether `path` is fetched through the image cache: it starts with "http://", "https://" or
// "file://", in any letter case. Anything else is an application asset.
bool isFetchedImage(const QString& path);

}  // namespace meridale
