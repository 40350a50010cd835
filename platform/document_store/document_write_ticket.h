#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

#include "platform/document_store/document_store_error.h"

namespace meridale {

/// The server's answer to one queued write; the write's task waits on it.
class DocumentWriteTicket : public QObject {
  Q_OBJECT

 public:
  /// Records the answer (none for success) and wakes the waiting task from the event loop.
  void finish(std::optional<DocumentStoreError> error) {
    m_finished = true;
    m_error = std::move(error);
    emit finished();
  }

  bool isFinished() const { return m_finished; }

  /// Completes when the server answered; throws its refusal.
  static QCoro::Task<void> wait(std::shared_ptr<DocumentWriteTicket> ticket) {
    if (!ticket->m_finished) co_await qCoro(ticket.get(), &DocumentWriteTicket::finished);
    if (ticket->m_error) throw *ticket->m_error;
  }

 signals:
  void finished();

 private:
  bool m_finished = false;
  std::optional<DocumentStoreError> m_error;
};

}  // namespace meridale
