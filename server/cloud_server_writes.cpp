// The one writer's queue: document writes from every device go to the database in batches.
#include "server/cloud_server.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace meridale {

namespace {

// Bounds one transaction's statements however fast the devices write.
constexpr size_t kMaxBatchWrites = 256;
// Writes waiting for the writer; more are answered "unavailable" at once.
constexpr size_t kMaxWaitingWrites = 20'000;

DocumentStorage::WriteAnswer unavailableAnswer(const char* message) {
  DocumentStorage::WriteAnswer answer;
  answer.error = DocumentStoreError(DocumentStoreError::kUnavailable, message);
  return answer;
}

}  // namespace

// A full queue answers through `done` before this returns, so a caller counts the write first, as
// DeviceSocket::write does with m_writesInFlight.
void CloudServer::queueWrite(DocumentStorage::PendingWrite write,
                             std::function<void(const DocumentStorage::WriteAnswer&)> done) {
  if (m_queuedWrites.size() >= kMaxWaitingWrites) {
    done(unavailableAnswer(kBusyMessage));
    return;
  }
  m_queuedWrites.push_back({std::move(write), std::move(done)});
  // After the events that wait now, so the writes they bring go in the same batch.
  if (!m_flushScheduled && m_writing.empty()) {
    // While a batch is out no flush is posted, as its answer calls flushWrites itself; the flag
    // keeps a burst of writes to one posted flush.
    m_flushScheduled = true;
    QMetaObject::invokeMethod(this, &CloudServer::flushWrites, Qt::QueuedConnection);
  }
}

void CloudServer::queueWrites(std::vector<DocumentStorage::PendingWrite> writes,
                              std::function<void(std::vector<DocumentStorage::WriteAnswer>)> done) {
  const size_t count = writes.size();
  // With no write there is no callback to bring the count to zero, so an empty batch is answered
  // here; DeviceSocket::writes passes one when it refused every entry.
  if (count == 0) return done({});
  // Taken whole or refused whole: with 19,990 waiting, a batch of 20 gets 20 refusals, though 10
  // would fit.
  if (m_queuedWrites.size() + count > kMaxWaitingWrites)
    return done(std::vector<DocumentStorage::WriteAnswer>(count, unavailableAnswer(kBusyMessage)));
  auto answers = std::make_shared<std::vector<DocumentStorage::WriteAnswer>>(count);
  auto left = std::make_shared<size_t>(count);
  for (size_t i = 0; i < count; ++i) {
    // The index keeps each answer in its write's place. All but the last write join the next,
    // which holds the batch together in flushWrites.
    m_queuedWrites.push_back({std::move(writes[i]),
                              [answers, left, i, done](const DocumentStorage::WriteAnswer& answer) {
                                (*answers)[i] = answer;
                                if (--*left == 0) done(std::move(*answers));
                              },
                              i + 1 < count});
  }
  if (!m_flushScheduled && m_writing.empty()) {
    m_flushScheduled = true;
    QMetaObject::invokeMethod(this, &CloudServer::flushWrites, Qt::QueuedConnection);
  }
}

void CloudServer::flushWrites() {
  m_flushScheduled = false;
  // One batch at a time: m_writing holds the callbacks of the batch that is out, and a second
  // would mix its own among them.
  if (!m_writing.empty() || m_queuedWrites.empty()) return;
  // The limit stretches for a device's batch: if 64 joined writes start at index 249, the count
  // grows from 256 to 313, just past their last at index 312.
  size_t count = std::min(m_queuedWrites.size(), kMaxBatchWrites);
  // A device's batch goes whole: split, its later part could apply after the first failed.
  while (count < m_queuedWrites.size() && m_queuedWrites[count - 1].joinsNext) ++count;
  std::vector<DocumentStorage::PendingWrite> writes;
  writes.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    writes.push_back(std::move(m_queuedWrites[i].write));
    m_writing.push_back(std::move(m_queuedWrites[i].done));
  }
  m_queuedWrites.erase(m_queuedWrites.begin(), m_queuedWrites.begin() + long(count));
  const bool posted =
      m_writer->tryPost([this, writes = std::move(writes)](CloudBackend& backend) mutable {
        std::vector<DocumentStorage::WriteAnswer> answers;
        try {
          answers = backend.documents->applyAll(writes);
        } catch (const std::exception& error) {
          qWarning("meridale-cloud: a batch of writes failed: %s", error.what());
          // Still one answer for each write, as the callbacks read theirs by index.
          answers.assign(writes.size(), unavailableAnswer("The document database failed."));
        }
        QMetaObject::invokeMethod(
            this,
            [this, answers = std::move(answers)] {
              // Emptied before the callbacks run, since flushWrites below takes nothing while
              // m_writing holds any.
              auto done = std::exchange(m_writing, {});
              for (size_t i = 0; i < done.size(); ++i) done[i](answers[i]);
              flushWrites();
            },
            Qt::QueuedConnection);
      });
  if (!posted) {
    // The task was not taken, so its callbacks are answered here; left in m_writing, they would
    // stop later flushes.
    auto done = std::exchange(m_writing, {});
    for (auto& answer : done) answer(unavailableAnswer(kBusyMessage));
  }
}

}  // namespace meridale
