#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace meridale {

// Reports when a widget may have moved on screen: it or one of its ancestors was moved,
// resized, shown, hidden or given a new parent, or the widget was destroyed. Scrolling
// a scroll area moves its content widget, so scrolling is reported too.
class TargetFollower : public QObject {
  Q_OBJECT
 public:
  TargetFollower(QWidget* target, std::function<void()> changed, QObject* parent = nullptr);
  ~TargetFollower() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchChain();
  void unwatch();

  QPointer<QWidget> m_target;
  QList<QPointer<QWidget>> m_watched;
  std::function<void()> m_changed;
};

}  // namespace meridale
