#pragma once

#include <QBuffer>
#include <QImage>
#include <map>
#include <stdexcept>
#include <vector>

#include "app/ui/images/image_cache.h"
#include "packages/tamsel/completer.h"

namespace meridale::test {

// Stands in for the network: records every request and answers when told to, with the
// picture registered for the address or a failure.
class FakeImageNetwork {
 public:
  void serve(const QString& url, const QImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    m_pictures[url] = buffer.data();
  }

  ImageCache::Loader loader() {
    return [this](QString url) {
      requests.push_back(url);
      Completer<QByteArray> completer;
      m_pending.emplace_back(url, completer);
      return completer.future();
    };
  }

  // Answers every request made so far.
  void answerAll() {
    auto pending = std::exchange(m_pending, {});
    for (auto& [url, completer] : pending) {
      auto found = m_pictures.find(url);
      if (found != m_pictures.end())
        completer.complete(found->second);
      else
        completer.completeError(std::make_exception_ptr(std::runtime_error("404 Not Found")));
    }
  }

  std::vector<QString> requests;

 private:
  std::map<QString, QByteArray> m_pictures;
  std::vector<std::pair<QString, Completer<QByteArray>>> m_pending;
};

}  // namespace meridale::test
