#pragma once

#include <QWidget>
#include <functional>

namespace meridale {

class Sky;

/// The screen that replaces the application while the running version is below the published
/// minimum: an opaque surface over everything, taking every pointer event, with a picture of
/// the morning sky, the explanation, the update action and a way out.
class ForcedUpdateScreen : public QWidget {
  Q_OBJECT
 public:
  /// `onUpdate` opens the update source; without one (a build with no update feed) the update
  /// action says that the distribution's package manager updates the app. `onExit` ends the
  /// application.
  ForcedUpdateScreen(std::function<void()> onUpdate, std::function<void()> onExit,
                     QWidget* parent = nullptr);

  Sky* sky() const { return m_sky; }
  /// The package-manager line, shown once the update action is pressed without a source.
  QWidget* packageManagerHint() const { return m_packageManagerHint; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  Sky* m_sky;
  QWidget* m_packageManagerHint;
};

}  // namespace meridale
