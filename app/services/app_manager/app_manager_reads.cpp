// The store's reads of the cloud: one entity, and the account and entity streams.

#include <stdexcept>

#include "app/services/app_manager/app_manager.h"
#include "packages/tamsel_ui/action_guard.h"
#include "platform/auth/auth_service.h"
#include "platform/document_store/document_store.h"
#include "platform/document_store/document_store_error.h"

namespace meridale {

namespace {

constexpr const char* kEntityNotFound = "Entity not found.";

// Emits each existing snapshot of the document as a T; a document that does not decode is an
// error of the stream.
template <class Stream, class Decode>
DocumentStore::DocumentCallback emitDecoded(QPointer<Stream> target, Decode decode) {
  return [target, decode](const DocumentSnapshot& snapshot) {
    if (!target || !snapshot.exists || !snapshot.data.is_object()) return;
    try {
      auto value = decode(snapshot);
      emit target->next(value);
    } catch (const std::exception& error) {
      emit target->failed(QString::fromUtf8(error.what()));
    }
  };
}

template <class Stream>
DocumentStore::ErrorCallback emitFailure(QPointer<Stream> target) {
  return [target](const DocumentStoreError& error) {
    if (target) emit target->failed(QString::fromUtf8(error.what()));
  };
}

}  // namespace

QCoro::Task<Entity> AppManager::getEntityById(std::string id) {
  {
    ActionGuard action("_AppManager.getEntityById");
    if (const auto received = m_unsortedEntities.value()) {
      for (const Entity& entity : *received)
        if (entity.id() == id) co_return Entity(entity);  // a prvalue: Entity cannot be assigned
    }
  }
  // The user's own entity is never among the shared ones, so it is always read.
  const DocumentSnapshot snapshot = co_await m_documents.get("entities", id);
  if (snapshot.exists && snapshot.data.is_object()) co_return Entity::fromJson(snapshot.data);
  throw std::runtime_error(kEntityNotFound);
}

std::unique_ptr<AccountStream> AppManager::streamAccount() {
  ActionGuard action("_AppManager");
  auto stream = std::make_unique<AccountStream>();
  std::optional<std::string> uid = m_uid.value();
  if (!uid) {
    if (const auto current = m_auth.currentUser()) uid = current->uid;
  }
  // Nobody signed in: nothing to follow, so the stream stays silent.
  if (!uid) return stream;
  const QPointer<AccountStream> target(stream.get());
  stream->attach(m_documents.listen("accounts", *uid,
                                    emitDecoded(target,
                                                [](const DocumentSnapshot& snapshot) {
                                                  auto data = snapshot.data;
                                                  data["id"] = snapshot.id;
                                                  return Account::fromJson(data);
                                                }),
                                    emitFailure(target)));
  return stream;
}

std::unique_ptr<EntityStream> AppManager::streamEntityById(std::string id) {
  ActionGuard action("_AppManager");
  auto stream = std::make_unique<EntityStream>();
  const QPointer<EntityStream> target(stream.get());
  stream->attach(m_documents.listen(
      "entities", id,
      emitDecoded(target,
                  [](const DocumentSnapshot& snapshot) { return Entity::fromJson(snapshot.data); }),
      emitFailure(target)));
  return stream;
}

}  // namespace meridale
