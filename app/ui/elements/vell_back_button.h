#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "app/ui/elements/vell_icon_button.h"

namespace meridale {

// What the back button needs of the router and the window title. The shell provides
// one on the root view (AncestorLookup); tests provide a fake.
class BackNavigator : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool canPop() const = 0;
  virtual void pop() = 0;
  // Replaces the route stack with `location`.
  virtual void go(const QString& location) = 0;
  // The window title; none shows the product name alone.
  virtual void setSystemTitle(const std::optional<QString>& title) = 0;
};

// Where the back button goes when nothing can be popped, and the title set first.
struct PopTarget {
  QString name;
  QString title;
  friend bool operator==(const PopTarget&, const PopTarget&) = default;
};

// The back arrow of the pages' app bars: pops the current route, or goes to the pop
// target (by default the home page) on a page that was reached directly.
class VellBackButton : public AppBarButton {
  Q_OBJECT
 public:
  static constexpr const char* kHomeRoute = "/home";
  /// The glyph of every back arrow (mirrored in right-to-left layouts).
  static constexpr const char* kIcon = "arrow_back";

  struct Options {
    std::function<void()> onPressed;  // empty = the default back action
    std::optional<PopTarget> popTarget;
  };

  explicit VellBackButton(Options options = {}, QWidget* parent = nullptr);
  void setOptions(Options options);

  // Pops, or sets the target's title and goes there. Does nothing without a navigator.
  void goBack();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  AppBarButton::Options barOptions();

  Options m_options;
};

}  // namespace meridale
