#pragma once

#include <QObject>
#include <functional>

class QMimeData;
class QWidget;

namespace meridale {

/// Makes a widget a drop target for pictures: a drag that `accepts` allows is offered the
/// copy operation, any other none; `onHighlight` hears when an accepted drag enters (true)
/// and when it leaves or is dropped (false); a drop of an accepted drag goes to `onDrop`.
class PictureDropTarget : public QObject {
  Q_OBJECT
 public:
  struct Handlers {
    std::function<bool(const QMimeData& data, Qt::DropActions allowed)> accepts;
    std::function<void(bool highlighted)> onHighlight;
    std::function<void(const QMimeData& data)> onDrop;
  };

  PictureDropTarget(QWidget* target, Handlers handlers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Handlers m_handlers;
  // Whether the drag now over the target was accepted when it entered.
  bool m_accepted = false;
};

}  // namespace meridale
