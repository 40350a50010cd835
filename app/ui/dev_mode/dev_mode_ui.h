#pragma once

#include <QPointer>
#include <QPropertyNotifier>
#include <QWidget>

namespace meridale {

/// Wraps a developer-only control and follows `appDevMode`; in every state it takes no
/// space and keeps its child hidden.
class DevModeUI : public QWidget {
  Q_OBJECT

 public:
  /// Takes ownership of `child`.
  explicit DevModeUI(QWidget* child, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {0, 0}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 private:
  void rebuild();

  QPointer<QWidget> m_child;
  QPropertyNotifier m_devModeChanged;
};

}  // namespace meridale
