#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <string>
#include <variant>

#include "packages/vell_logger/stack_trace.h"

namespace meridale {

class DocumentStore;

struct AccountExists {
  bool operator==(const AccountExists&) const = default;
};
struct AccountNotFound {
  bool operator==(const AccountNotFound&) const = default;
};
/// The account document could not be read; the caller decides whether to retry.
struct AccountReadError {
  std::exception_ptr error;
  StackTrace stackTrace;
  /// The error's text.
  std::string message() const;
};

/// Whether a user's account document is there.
using AccountExistence = std::variant<AccountExists, AccountNotFound, AccountReadError>;

/// Classifies the document `collection`/`id` as the server holds it. Never fails: a read that
/// fails, or cannot reach the server, is an `AccountReadError`.
QCoro::Task<AccountExistence> checkAccountExistenceFromRef(DocumentStore& documents,
                                                           std::string collection, std::string id);
/// Classifies "accounts/" + uid.
QCoro::Task<AccountExistence> fetchAccountExistence(DocumentStore& documents, std::string uid);

}  // namespace meridale
