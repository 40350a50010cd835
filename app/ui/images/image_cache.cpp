/*
 * Serves pictures by address from two memory caches, one of raw bytes and one of decoded images. A
 * request for cached bytes is decoded and answered at once; otherwise it joins the waiters for
 * that address, and the first waiter starts the download. When the download ends, the bytes are
 * checked and stored, then each living waiter gets the picture at its own width. Callbacks may
 * start new loads or destroy the cache, so the download takes its waiters out first and watches
 * its own lifetime.
 */
#include "app/ui/images/image_cache.h"

#include <QBuffer>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include "app/services/cloud_storage/picture_source.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

namespace {
// Costs are counted in KiB, so these limits are 32 MiB of raw bytes and 96 MiB of decoded pixels.
constexpr int kBytesCacheKiB = 32 * 1024;
constexpr int kDecodedCacheKiB = 96 * 1024;
const QString kOutsideLocalFolder = QStringLiteral("Not a picture of this device's file store: %1");
const QString kCacheClosed = QStringLiteral("The image cache closed before the picture loaded: %1");
const QString kTooMuchWork = QStringLiteral("The picture would take too long to decode.");

// Rounds down but never below 1, so even a tiny entry counts towards the limit: 100 bytes cost 1,
// 5000 bytes cost 4.
int kib(qint64 bytes) { return int(std::max<qint64>(1, bytes / 1024)); }

// The width comes first and ends at the space, so two different pairs cannot give the same key.
QString decodedKey(const QString& url, int decodeWidth) {
  return QString::number(decodeWidth) + ' ' + url;
}

// Only ever shrinks: at width 200 a 4000x3000 picture is read as 200x150, while one 150 wide keeps
// its size. A 4000x5 strip would round down to height 0, hence the minimum of 1. The product is
// computed in 64 bits because height times width can exceed an int.
ImageResult decodeFrom(QImageReader& reader, int decodeWidth) {
  if (decodeWidth > 0) {
    const QSize natural = reader.size();
    if (natural.width() > decodeWidth && natural.height() > 0)
      reader.setScaledSize(QSize(
          decodeWidth, std::max(1, int(qint64(natural.height()) * decodeWidth / natural.width()))));
  }
  ImageResult result;
  result.image = reader.read();
  if (result.image.isNull()) result.error = reader.errorString();
  return result;
}
// Reads only the header: enough to refuse bytes that are no picture before keeping them.
bool looksReadable(const QByteArray& bytes) {
  if (hasTooManyScans(bytes)) return false;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return reader.canRead() && reader.size().isValid();
}
}  // namespace

ImageResult decodeImage(const QByteArray& bytes, int decodeWidth) {
  if (hasTooManyScans(bytes)) return {{}, kTooMuchWork};
  PictureSource source(bytes, QDeadlineTimer(kPictureDecodeBudget));
  QImageReader reader(&source);
  ImageResult result = decodeFrom(reader, decodeWidth);
  // Checked before the result is used, because a stopped read can leave a partial image or a
  // misleading reader error.
  if (source.stopped()) return {{}, kTooMuchWork};
  return result;
}

// Reads straight from the resources, without the scan check and time budget that decodeImage
// applies.
ImageResult loadAsset(const QString& assetPath, int decodeWidth) {
  QImageReader reader(":/" + assetPath);
  return decodeFrom(reader, decodeWidth);
}

ImageCache::ImageCache(Loader loader, QObject* parent)
    : QObject(parent),
      m_loader(std::move(loader)),
      m_bytes(kBytesCacheKiB),
      m_decoded(kDecodedCacheKiB) {
  // The network manager exists only when no loader was given, so fetchOverNetwork is reached only
  // through this default loader.
  if (!m_loader) {
    m_network = new QNetworkAccessManager(this);
    m_loader = [this](QString url) { return fetchOverNetwork(std::move(url)); };
  }
}

ImageCache::~ImageCache() {
  // A load awaited as a coroutine would otherwise never end: it fails, from the event loop,
  // so the awaiting code does not run inside this destructor. Views are simply not called.
  std::vector<std::function<void()>> loads;
  // load passes the cache itself as context, which is how its waiters are recognised. The guarded
  // pointers still hold here, since they are cleared only later, in QObject's destructor.
  for (auto& [url, waiters] : m_inFlight)
    for (Waiter& w : waiters)
      if (w.context == this)
        loads.push_back([done = std::move(w.done), error = kCacheClosed.arg(url)] {
          done(ImageResult{{}, error});
        });
  m_inFlight.clear();
  if (loads.empty()) return;
  // The timer has no context object and the lambda owns all it needs, so it can run after the
  // cache is gone.
  QTimer::singleShot(0, [loads = std::move(loads)] {
    for (const auto& load : loads) load();
  });
}

void ImageCache::fetch(const QString& url, int decodeWidth, QObject* context, Done done) {
  if (m_bytes.contains(url)) {
    done(decodeCached(url, decodeWidth));
    return;
  }
  // Two requests for one address at widths 200 and 0 make one entry with two waiters and one
  // download. The waiter is queued before download is called, because a loader that finishes
  // without suspending would hand out the results within that call.
  auto [waiting, isNew] = m_inFlight.try_emplace(url);
  waiting->second.push_back({context, decodeWidth, std::move(done)});
  if (isNew) download(url);
}

// Turns the callback of fetch into a task: an error result becomes an ImageLoadError thrown at the
// awaiting code.
QCoro::Task<QImage> ImageCache::load(QString url, int decodeWidth) {
  Completer<QImage> completer;
  fetch(url, decodeWidth, this, [completer](const ImageResult& r) mutable {
    if (r.ok())
      completer.complete(r.image);
    else
      completer.completeError(std::make_exception_ptr(ImageLoadError(r.error.toStdString())));
  });
  return completer.future();
}

void ImageCache::clear() {
  m_bytes.clear();
  m_decoded.clear();
}

QImage ImageCache::cached(const QString& url, int decodeWidth) {
  // decodeCached needs the bytes to be present. A null image therefore means either not cached or
  // not decodable.
  if (!m_bytes.contains(url)) return {};
  return decodeCached(url, decodeWidth).image;
}

// Precondition: the bytes of url are in m_bytes, because the entry is dereferenced whenever this
// width has not been decoded yet.
ImageResult ImageCache::decodeCached(const QString& url, int decodeWidth) {
  const QString key = decodedKey(url, decodeWidth);
  if (const QImage* image = m_decoded.object(key)) return {*image, {}};
  ImageResult result = decodeImage(*m_bytes.object(url), decodeWidth);
  // QCache owns the inserted image and deletes it at once if its cost exceeds the limit, so the
  // function returns its own result rather than the entry. Failures are not stored.
  if (result.ok()) m_decoded.insert(key, new QImage(result.image), kib(result.image.sizeInBytes()));
  return result;
}

QCoro::Task<> ImageCache::download(QString url) {
  // The cache may be destroyed while the loader runs; after the wait no member may be touched
  // until this is tested.
  QPointer<ImageCache> self(this);
  QByteArray bytes;
  QString error;
  try {
    bytes = co_await m_loader(url);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  // The entry is removed before any callback runs. A callback that asks for the same address again
  // after a failure thus starts a new download instead of growing the list being walked.
  std::vector<Waiter> waiters = std::move(m_inFlight[url]);
  m_inFlight.erase(url);
  if (error.isEmpty()) {
    // Bytes that decode to nothing are not kept, so a later try fetches again.
    if (looksReadable(bytes))
      m_bytes.insert(url, new QByteArray(bytes), kib(bytes.size()));
    else
      error = QStringLiteral("Not a readable picture: %1").arg(url);
  }
  for (Waiter& w : waiters) {
    if (!self) co_return;  // a caller may drop the cache from its callback
    if (!w.context) continue;
    // Waiters with the same width share one decoding through m_decoded.
    w.done(error.isEmpty() ? decodeCached(url, w.decodeWidth) : ImageResult{{}, error});
  }
  // Loads started by the callbacks count too, so the signal waits for those.
  if (self && m_inFlight.empty()) emit loadsSettled();
}

void ImageCache::setLocalPictureFolder(const QString& folder) {
  // The folder must exist first, since canonicalFilePath is empty for a missing path. The trailing
  // slash keeps "/data/pics" from also matching "/data/pics2/a.png".
  QDir(folder).mkpath(QStringLiteral("."));
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  m_localFolder = canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

QCoro::Task<QByteArray> ImageCache::fetchOverNetwork(QString url) {
  const QUrl address(url);
  if (address.isLocalFile()) {
    // Resolving links and ".." makes the prefix test compare real locations. A missing file
    // resolves to an empty path, which fails the test.
    const QString file = QFileInfo(address.toLocalFile()).canonicalFilePath();
    if (m_localFolder.isEmpty() || !file.startsWith(m_localFolder))
      throw ImageLoadError(kOutsideLocalFolder.arg(url).toStdString());
  }
  QNetworkRequest request{address};
  // Follows redirects, but not from https to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(m_network->get(request));
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [r = reply.get()](qint64 received, qint64 total) {
                     // total is -1 when the server states no length, so the received count is
                     // tested too. Aborting finishes the reply with an error, which is thrown
                     // below.
                     if (received > kMaxDownloadBytes || total > kMaxDownloadBytes) r->abort();
                   });
  co_await reply.get();
  if (reply->error() != QNetworkReply::NoError)
    throw ImageLoadError(reply->errorString().toStdString());
  co_return reply->readAll();
}

ImageCache* ImageCache::of(const QWidget* widget) {
  if (auto* cache = AncestorLookup::find<ImageCache>(widget)) return cache;
  return shared();
}

ImageCache* ImageCache::shared() {
  // Created on first use and kept for the life of the process; nothing deletes it.
  static ImageCache* cache = new ImageCache();
  return cache;
}

QCoro::Task<QImage> UniversalImageProvider::cached(QString url, ImageCache* cache) {
  // Width 0 asks for the full size.
  co_return co_await (cache ? cache : ImageCache::shared())->load(std::move(url), 0);
}

bool isFetchedImage(const QString& path) {
  // File addresses are what the on-device file store hands out for uploaded pictures.
  return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
         path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

}  // namespace meridale
