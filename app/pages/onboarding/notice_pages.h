#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

namespace meridale {

class Box;
class KitIcon;
class PrimaryButton;
class VellLoadingButton;
class VellTextButton;

/// Warns that syncing and the account need a registration and lets the user go on to
/// "/setup" anyway.
class SkipRegistrationPage : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open box "settings".
  explicit SkipRegistrationPage(Box& settings, QWidget* parent = nullptr);

  PrimaryButton* skipButton() const { return m_skip; }
  /// The "Go Back" button; hidden when the router cannot go back.
  VellTextButton* backButton() const { return m_back; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  bool m_opened = false;
  QLabel* m_title = nullptr;
  QLabel* m_description = nullptr;
  QLabel* m_backLabel = nullptr;
  VellTextButton* m_back = nullptr;
  PrimaryButton* m_skip = nullptr;
};

/// Tells the user that the account needs a migration; "Migrate" only routes on, to "/setup"
/// while onboarding is unfinished, else to "/home".
class MigrationPage : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open box "settings"; `notOnboarded` tells whether the store lacks the
  /// user's own entity or the account.
  MigrationPage(Box& settings, std::function<bool()> notOnboarded, QWidget* parent = nullptr);

  bool migrating() const { return m_migrating; }
  void migrate();

  VellLoadingButton* migrateButton() const { return m_migrate; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  std::function<bool()> m_notOnboarded;
  bool m_opened = false;
  bool m_migrating = false;
  QLabel* m_title = nullptr;
  QLabel* m_description = nullptr;
  QLabel* m_migrateLabel = nullptr;
  VellLoadingButton* m_migrate = nullptr;
};

}  // namespace meridale
