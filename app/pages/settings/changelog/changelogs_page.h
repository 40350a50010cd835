#pragma once

#include <QWidget>
#include <vector>

#include "packages/core/changelog.h"
#include "packages/operations/stream_operation_mixin.h"
#include "platform/document_store/listener_registration.h"

namespace meridale {

class AnimatedSwitcher;
class Box;
class DocumentStore;

/// Every changelog of the cloud, newest first, followed live: loading, the error's text, an
/// empty notice or the list, switched with a 300 ms vertical shared-axis transition. A row
/// opens the version's detail page.
class ChangelogsPage : public QWidget, public StreamOperationMixin<std::vector<Changelog>> {
  Q_OBJECT
 public:
  static constexpr qint64 kSwitchMs = 300;
  static constexpr double kEmptyIconSize = 100;

  /// `settings` is the open "settings" box.
  ChangelogsPage(Box& settings, DocumentStore& documents, QWidget* parent = nullptr);
  ~ChangelogsPage() override;

  /// The body shown now (a loading, error or empty screen, or the list).
  QWidget* shownBody() const;
  /// The versions listed now, top first; empty unless the list shows.
  QStringList listedVersions() const;
  /// The row of `version`, or null.
  QWidget* rowOf(const QString& version) const;

 protected:
  QList<QMetaObject::Connection> stream(const StreamHandlers<std::vector<Changelog>>& handlers,
                                        std::shared_ptr<MessageCell> cell) override;
  void showEvent(QShowEvent* event) override;

 private:
  enum class Shown { none, loading, error, empty, list };
  void render();
  QWidget* buildList(const std::vector<Changelog>& changelogs);
  QWidget* buildEmpty();
  void openDetails(const Changelog& changelog);

  Box& m_settings;
  DocumentStore& m_documents;
  ListenerRegistration m_registration;
  AnimatedSwitcher* m_switcher = nullptr;
  QPropertyNotifier m_stateNotifier;
  Shown m_shown = Shown::none;
  QList<QPair<QString, QWidget*>> m_rows;
  bool m_started = false;
};

}  // namespace meridale
