#pragma once

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "packages/core/changelog.h"

namespace meridale {

class Box;
class DocumentStore;

/// An editor that writes one changelog document whole: it loads the stored version when it
/// has one, checks that the version is not blank and publishes version, body and the current
/// time. No route leads to it.
class ChangelogEditPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kLoadFailed = "Failed to load changelog.";
  static constexpr const char* kPublishFailed = "Failed to publish changelog.";

  /// `settings` is the open "settings" box; without `version` the form starts empty.
  ChangelogEditPage(Box& settings, DocumentStore& documents, std::optional<std::string> version,
                    QWidget* parent = nullptr);
  ~ChangelogEditPage() override;

  bool loading() const { return m_loading; }
  const std::optional<QString>& errorMessage() const { return m_errorMessage; }
  const std::optional<Changelog>& changelog() const { return m_changelog; }
  QLineEdit* versionField() const { return m_versionField; }
  QPlainTextEdit* bodyField() const { return m_bodyField; }
  /// The version field's check message, empty while it passes.
  QString versionError() const;

  /// The opening steps: loads the stored changelog of the version, if any.
  QCoro::Task<> open();
  /// Validates and writes the changelog; closes the page once written.
  QCoro::Task<> publish();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  QWidget* buildForm();

  Box& m_settings;
  DocumentStore& m_documents;
  std::optional<std::string> m_version;
  bool m_loading = true;
  std::optional<QString> m_errorMessage;
  std::optional<Changelog> m_changelog;
  QString m_versionText;
  QString m_bodyText;
  QPointer<QLineEdit> m_versionField;
  QPointer<QPlainTextEdit> m_bodyField;
  QPointer<QLabel> m_versionErrorLabel;
  QWidget* m_shown = nullptr;
  bool m_started = false;
};

}  // namespace meridale
