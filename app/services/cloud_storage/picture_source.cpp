/*
 * Bounds the work of decoding one picture. A walk over the JPEG markers counts scans without
 * decoding, so a caller can refuse a file up front. After that the decoder pulls its bytes through
 * a device that checks the deadline and the cancel flag at each read.
 */
#include "app/services/cloud_storage/picture_source.h"

#include <algorithm>
#include <cstring>

namespace meridale {

namespace {

constexpr unsigned char kMarker = 0xff;
constexpr unsigned char kStartOfImage = 0xd8;
constexpr unsigned char kEndOfImage = 0xd9;
constexpr unsigned char kStartOfScan = 0xda;

// Markers that stand alone, with no length after them: restarts, start and end of image, TEM.
bool standsAlone(unsigned char marker) {
  return (marker >= 0xd0 && marker <= 0xd9) || marker == 0x01;
}

}  // namespace

int jpegScanCount(const QByteArray& bytes, int limit) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  if (size < 4 || data[0] != kMarker || data[1] != kStartOfImage) return 0;
  int scans = 0;
  qsizetype at = 2;
  // Ends at `limit` + 1 scans, which is enough for hasTooManyScans to decide.
  while (at + 1 < size && scans <= limit) {
    if (data[at] != kMarker) {
      // Entropy-coded data after a scan header, up to the next marker.
      ++at;
      continue;
    }
    const unsigned char marker = data[at + 1];
    // Fill bytes, and a stuffed zero inside entropy-coded data.
    if (marker == kMarker || marker == 0x00) {
      ++at;
      continue;
    }
    at += 2;
    if (marker == kEndOfImage) break;
    if (standsAlone(marker)) continue;
    if (at + 1 >= size) break;
    const qsizetype length = (qsizetype(data[at]) << 8) | data[at + 1];
    if (marker == kStartOfScan) ++scans;
    // The length counts its own two bytes, so this lands just past the segment: 0x00 0x0c moves on
    // by 12. A length of 0 or 1 is raised to 2.
    at += std::max<qsizetype>(length, 2);
  }
  return scans;
}

bool hasTooManyScans(const QByteArray& bytes) {
  return jpegScanCount(bytes, kMaxJpegScans) > kMaxJpegScans;
}

PictureSource::PictureSource(QByteArray bytes, QDeadlineTimer budget,
                             std::shared_ptr<const std::atomic_bool> cancel)
    : m_bytes(std::move(bytes)), m_budget(budget), m_cancel(std::move(cancel)) {
  // Unbuffered, so that reads reach the check in readData instead of being served from bytes
  // fetched earlier.
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 PictureSource::readData(char* data, qint64 maxSize) {
  if (m_budget.hasExpired() || (m_cancel && m_cancel->load())) {
    m_stopped = true;
    return -1;
  }
  const qint64 at = pos();
  const qint64 count = std::min(maxSize, qint64(m_bytes.size()) - at);
  // The plain end of the bytes gives 0 and leaves m_stopped false, unlike a refused read.
  if (count <= 0) return 0;
  std::memcpy(data, m_bytes.constData() + at, size_t(count));
  return count;
}

}  // namespace meridale
