#pragma once

#include <QCoro/QCoroTask>
#include <memory>
#include <string>
#include <vector>

#include "platform/document_store/document_store.h"

namespace meridale::test {

/// Records what one listener saw.
struct SnapshotRecorder {
  std::vector<DocumentSnapshot> documents;
  std::vector<QuerySnapshot> queries;
  std::vector<std::string> errors;

  DocumentStore::DocumentCallback onDocument() {
    return [this](const DocumentSnapshot& s) { documents.push_back(s); };
  }
  DocumentStore::QueryCallback onQuery() {
    return [this](const QuerySnapshot& s) { queries.push_back(s); };
  }
  DocumentStore::ErrorCallback onError() {
    return [this](const DocumentStoreError& e) { errors.push_back(e.code()); };
  }
};

/// Runs a write and remembers how it ended, without blocking the test. A write that ends
/// after the watch is gone (its store closed at the end of a test) is not recorded.
struct WriteOutcome {
  bool done = false;
  std::string code;  // empty for success

  WriteOutcome() = default;
  WriteOutcome(const WriteOutcome&) = delete;
  WriteOutcome& operator=(const WriteOutcome&) = delete;
  ~WriteOutcome() { *m_alive = false; }

  void watch(QCoro::Task<void> task) {
    [](QCoro::Task<void> t, WriteOutcome* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
      std::string code;
      try {
        co_await std::move(t);
      } catch (const DocumentStoreError& e) {
        code = e.code();
      }
      if (!*alive) co_return;
      self->code = code;
      self->done = true;
    }(std::move(task), this, m_alive);
  }

 private:
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace meridale::test
