#pragma once

#include <QObject>
#include <QString>

#include "packages/core/account.h"
#include "packages/core/entity.h"
#include "platform/document_store/listener_registration.h"

namespace meridale {

/// The account document as it changes. Destroying the stream ends its subscription.
class AccountStream : public QObject {
  Q_OBJECT
 public:
  explicit AccountStream(QObject* parent = nullptr) : QObject(parent) {}
  void attach(ListenerRegistration registration) { m_registration = std::move(registration); }

 signals:
  void next(const meridale::Account& account);
  /// The listener failed and ended; the text is the cloud's error.
  void failed(const QString& error);

 private:
  ListenerRegistration m_registration;
};

/// One entity document as it changes. Destroying the stream ends its subscription.
class EntityStream : public QObject {
  Q_OBJECT
 public:
  explicit EntityStream(QObject* parent = nullptr) : QObject(parent) {}
  void attach(ListenerRegistration registration) { m_registration = std::move(registration); }

 signals:
  void next(const meridale::Entity& entity);
  /// The listener failed and ended; the text is the cloud's error.
  void failed(const QString& error);

 private:
  ListenerRegistration m_registration;
};

}  // namespace meridale
