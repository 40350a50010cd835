#pragma once

#include <QWidget>
#include <string>

#include "packages/core/changelog.h"
#include "packages/operations/async_operation_mixin.h"

namespace meridale {

class AnimatedSwitcher;
class Box;
class DocumentStore;

/// One version's release notes, read once from the cloud and rendered from markdown; a version
/// without a document shows "Changelog not found" with a retry that loads afresh.
class ChangelogDetailView : public QWidget, public AsyncOperationMixin<Changelog> {
  Q_OBJECT
 public:
  static constexpr qint64 kSwitchMs = 300;
  static constexpr int kInset = 16;

  /// `settings` is the open "settings" box.
  ChangelogDetailView(Box& settings, DocumentStore& documents, std::string version,
                      QWidget* parent = nullptr);
  ~ChangelogDetailView() override;

  const std::string& version() const { return m_version; }
  /// The body shown now (a loading or error screen, or the notes).
  QWidget* shownBody() const;

 protected:
  QCoro::Task<Changelog> fetch(std::shared_ptr<MessageCell> cell) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render();

  Box& m_settings;
  DocumentStore& m_documents;
  std::string m_version;
  AnimatedSwitcher* m_switcher = nullptr;
  QPropertyNotifier m_stateNotifier;
  std::optional<OperationKind> m_shown;
  bool m_started = false;
};

}  // namespace meridale
