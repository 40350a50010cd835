#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QIODevice>
#include <atomic>
#include <chrono>
#include <memory>

namespace meridale {

/// JPEG files with more scans than this are refused before they are decoded. Each scan of a
/// progressive file is one more pass over every pixel: encoders write about ten, while a few
/// thousand repeats of one scan in a small file keep a decoder busy for minutes.
inline constexpr int kMaxJpegScans = 32;

/// How long one picture from outside may take to decode before it is given up.
inline constexpr std::chrono::seconds kPictureDecodeBudget{10};

/// The scans (start-of-scan markers) of JPEG bytes, counting no further than `limit` + 1;
/// 0 for bytes that are no JPEG.
int jpegScanCount(const QByteArray& bytes, int limit = kMaxJpegScans);

/// Whether `bytes` are a JPEG with more than kMaxJpegScans scans.
bool hasTooManyScans(const QByteArray& bytes);

/// The bytes of a picture as a decoder reads them, until the budget runs out or `cancel` is
/// set: from then on reads fail, so the decoder sees the file end and stops. Not a QBuffer on
/// purpose: decoders read a QBuffer's bytes directly, past any check.
class PictureSource : public QIODevice {
 public:
  PictureSource(QByteArray bytes, QDeadlineTimer budget,
                std::shared_ptr<const std::atomic_bool> cancel = {});

  /// Whether a read was refused because the budget ran out or the work was cancelled.
  bool stopped() const { return m_stopped; }

  qint64 size() const override { return m_bytes.size(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray m_bytes;
  QDeadlineTimer m_budget;
  std::shared_ptr<const std::atomic_bool> m_cancel;
  bool m_stopped = false;
};

}  // namespace meridale
