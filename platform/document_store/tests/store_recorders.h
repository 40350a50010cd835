#pragma once

#include <QCoro/QCoroTask>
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

/// Runs a write and remembers how it ended, without blocking the test.
struct WriteOutcome {
  bool done = false;
  std::string code;  // empty for success

  void watch(QCoro::Task<void> task) {
    [](QCoro::Task<void> t, WriteOutcome* self) -> QCoro::Task<void> {
      try {
        co_await std::move(t);
      } catch (const DocumentStoreError& e) {
        self->code = e.code();
      }
      self->done = true;
    }(std::move(task), this);
  }
};

}  // namespace meridale::test
