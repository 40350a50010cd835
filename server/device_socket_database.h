// A device's database work: run on a worker, answered on the socket's thread unless the
// device is gone or changed identity meanwhile.
#pragma once

#include <QPointer>
#include <functional>
#include <optional>

#include "server/cloud_protocol.h"
#include "server/cloud_server.h"
#include "server/device_socket.h"
#include "server/pg_connection.h"

namespace meridale {

// Once `then` is called the step is still running: `then` must end it with `stepDone()`, itself or
// through later work, or the device's next steps never start.
template <class T>
void DeviceSocket::onDatabase(std::function<T(CloudBackend&)> work, std::function<void(T&)> then) {
  const QPointer<DeviceSocket> self(this);
  const long long identity = m_identity;
  // The worker only carries `self` along; it is first looked into in the returned function, on the
  // socket's own thread.
  const bool posted =
      m_server.onDatabase([self, identity, work = std::move(work),
                           then = std::move(then)](CloudBackend& backend) -> std::function<void()> {
        std::optional<T> result;
        std::optional<DocumentStoreError> error;
        try {
          result.emplace(work(backend));
        } catch (const DocumentStoreError& refusal) {
          error = refusal;
        } catch (const PgError& failure) {
          logPgError(failure);
          error = DocumentStoreError(DocumentStoreError::kUnavailable, "The database failed.");
        }
        return [self, identity, then, result = std::move(result), error]() mutable {
          if (!self) return;
          // Work begun under identity 3 and answered under 4 is dropped unsent, even an error, yet
          // the queue moves on.
          if (self->m_identity != identity) return self->stepDone();
          if (error) {
            self->sendError(error->code(), error->what());
            return self->stepDone();
          }
          // With no error, `work` returned, so `result` holds a value.
          then(*result);
        };
      });
  if (!posted) {
    sendError(DocumentStoreError::kUnavailable, "The server is busy; try again shortly.");
    stepDone();
  }
}

}  // namespace meridale
