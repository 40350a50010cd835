#include "app/services/onboarding/account_existence.h"

#include "packages/tamsel/exception_text.h"
#include "platform/document_store/document_store.h"

namespace meridale {

std::string AccountReadError::message() const { return exceptionText(error); }

QCoro::Task<AccountExistence> checkAccountExistenceFromRef(DocumentStore& documents,
                                                           std::string collection, std::string id) {
  std::exception_ptr failure;
  try {
    // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
    // Only the server may say there is none: a cached copy may be another user's, or one
    // the server never confirmed, and a fresh account written on such an answer would
    // replace the real one.
    auto read = documents.get(std::move(collection), std::move(id), DocumentStore::Source::server);
    const DocumentSnapshot snapshot = co_await std::move(read);
    if (snapshot.exists) co_return AccountExists{};
    co_return AccountNotFound{};
  } catch (...) {
    failure = std::current_exception();
  }
  co_return AccountReadError{failure, StackTrace::current()};
}

QCoro::Task<AccountExistence> fetchAccountExistence(DocumentStore& documents, std::string uid) {
  return checkAccountExistenceFromRef(documents, "accounts", std::move(uid));
}

}  // namespace meridale
