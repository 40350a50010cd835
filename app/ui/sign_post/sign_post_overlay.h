#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace meridale {

class SignPostManager;
class SignPostOnboarding;
struct Sign;

// Wraps a page and owns its sign posts: every widget below finds the page's
// SignPostManager through `of`. The current sign's entry lives in the window's overlay
// layer while it is shown.
class SignPostOverlay : public QWidget {
  Q_OBJECT
 public:
  // Answers the onboarding record; asked once, on first use (the service locator's).
  using OnboardingSource = std::function<SignPostOnboarding*()>;

  SignPostOverlay(QWidget* child, OnboardingSource onboarding, QWidget* parent = nullptr);
  ~SignPostOverlay() override;

  // The manager of the nearest overlay around `context`. Throws BadStateError when no
  // overlay encloses it: a sign post outside one is a programming error.
  static SignPostManager& of(const QWidget* context);

  SignPostManager* manager() const { return m_manager; }
  QWidget* child() const { return m_child; }

 private:
  void insertEntry(const std::shared_ptr<Sign>& sign);
  void removeEntry(const std::shared_ptr<Sign>& sign);

  QWidget* m_child;
  SignPostManager* m_manager;
};

}  // namespace meridale
