// What other servers and the database announce, fanned out to this server's devices.
#include "server/cloud_server.h"

#include <QSocketNotifier>
#include <algorithm>
#include <set>
#include <utility>

#include "server/device_socket.h"

namespace meridale {

void CloudServer::takeNotifications() {
  bool changed = false;
  std::set<std::string> mailFor;
  std::set<std::string> accountsGone;
  std::set<std::string> sessionsEnded;
  // Only what already arrived is read: this never waits for the database.
  m_listenDb->takeNotifications([&](const std::string& channel, const std::string& payload) {
    if (channel == PushHub::kMailChannel)
      mailFor.insert(payload);
    else if (channel == AccountStorage::kAccountChannel)
      accountsGone.insert(payload);
    else if (channel == AccountStorage::kSessionChannel)
      sessionsEnded.insert(payload);
    else
      changed = true;
  });
  if (!accountsGone.empty()) endAccounts(accountsGone);
  if (!sessionsEnded.empty()) endSessions(sessionsEnded);
  // A lost connection stays readable; the catch-up timer opens a new one.
  if (!m_listenDb->ok()) m_changeNotifier->setEnabled(false);
  if (changed) deliverChanges();
  if (!mailFor.empty())
    for (auto& [raw, device] : m_devices)
      if (mailFor.count(device->pushToken())) device->deliverMail();
}

void CloudServer::catchUp() {
  if ((!m_listenDb || !m_listenDb->ok()) && !m_reconnecting) {
    m_reconnecting = true;
    std::set<std::string> uids;
    std::set<std::string> sessions;
    for (auto& [raw, device] : m_devices)
      if (device->uid()) {
        uids.insert(*device->uid());
        sessions.insert(device->sessionId());
      }
    const bool posted =
        onDatabase([this, uids, sessions](CloudBackend& backend) -> std::function<void()> {
          std::shared_ptr<PgConnection> listening;
          std::set<std::string> missing;
          std::set<std::string> ended;
          try {
            // Notifications wait on a connection of their own, so a request never reads one.
            listening =
                std::make_shared<PgConnection>(m_options.databaseUrl, m_options.databaseTimeouts);
            listening->exec(std::string("LISTEN ") + DocumentStorage::kChangeChannel);
            listening->exec(std::string("LISTEN ") + PushHub::kMailChannel);
            listening->exec(std::string("LISTEN ") + AccountStorage::kAccountChannel);
            listening->exec(std::string("LISTEN ") + AccountStorage::kSessionChannel);
            // What was announced while no one listened is read from the tables instead.
            missing = backend.accounts->missingAccounts(uids);
            ended = backend.accounts->endedSessions(sessions);
          } catch (const PgError&) {
            // The database is away; the next round tries again.
            listening.reset();
          }
          return [this, listening, missing, ended] {
            m_reconnecting = false;
            if (!listening) return;
            m_changeNotifier.reset();
            m_listenDb = listening;
            m_changeNotifier =
                std::make_unique<QSocketNotifier>(m_listenDb->socket(), QSocketNotifier::Read);
            connect(m_changeNotifier.get(), &QSocketNotifier::activated, this,
                    &CloudServer::takeNotifications);
            endAccounts(missing);
            endSessions(ended);
            for (auto& [raw, device] : m_devices) device->deliverMail();
            deliverChanges();
          };
        });
    if (!posted) m_reconnecting = false;
    return;
  }
  deliverChanges();
  // Every server trims; a step between rounds keeps it one statement per many writes.
  if (m_seenVersion - m_trimmedAt > std::max(1LL, m_options.keptChanges / 10)) {
    m_trimmedAt = m_seenVersion;
    onDatabase([keep = m_options.keptChanges](CloudBackend& backend) -> std::function<void()> {
      backend.documents->trimChanges(keep);
      backend.documents->expireAppliedWrites(DocumentStorage::kAppliedWritesKeptMs);
      return {};
    });
  }
}

void CloudServer::deliverChanges() {
  if (m_delivering) {
    m_deliverAgain = true;
    return;
  }
  m_delivering = true;
  const long long since = m_seenVersion;
  const bool posted = onDatabase([this, since](CloudBackend& backend) -> std::function<void()> {
    std::optional<std::vector<DocumentStorage::Change>> changes;
    long long head = -1;
    bool failed = false;
    try {
      changes = backend.documents->changesSince(since);
      // Fallen behind what the log keeps: the head is taken first, so a change made
      // meanwhile is delivered once more, never missed.
      if (!changes) head = backend.documents->headVersion();
    } catch (const PgError&) {
      // The next notification or round reads from the same version again.
      failed = true;
    }
    return [this, changes = std::move(changes), head, failed] {
      m_delivering = false;
      if (!failed) {
        if (!changes) {
          m_seenVersion = head;
          for (auto& [raw, device] : m_devices) device->resync();
        } else if (!changes->empty()) {
          m_seenVersion = changes->back().version;
          for (auto& [raw, device] : m_devices) device->deliver(*changes);
        }
      }
      if (std::exchange(m_deliverAgain, false)) deliverChanges();
    };
  });
  if (!posted) m_delivering = false;
}

void CloudServer::endAccounts(const std::set<std::string>& uids) {
  if (uids.empty()) return;
  for (auto& [raw, device] : m_devices)
    if (device->uid() && uids.count(*device->uid())) device->endIdentity();
}

void CloudServer::endSessions(const std::set<std::string>& sessionIds) {
  if (sessionIds.empty()) return;
  for (auto& [raw, device] : m_devices)
    if (device->uid() && sessionIds.count(device->sessionId())) device->endIdentity();
}

}  // namespace meridale
