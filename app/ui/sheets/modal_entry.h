#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "app/ui/kit/decoration.h"
#include "packages/tamsel_ui/animation_controller.h"

namespace meridale {

// A modal layer in the window's overlay: a barrier over the page and a panel that
// holds the content, animated in on open and out on close. The result is handed to
// whoever awaits it as soon as the entry closes; the layer goes when the exit
// animation ends. Bottom sheets and dialogs differ only in where the panel sits.
class ModalEntry : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // A tap on the barrier, Escape, or (for sheets) a drag closes with no result.
    bool dismissible = true;
    QColor barrierColor{0, 0, 0, 138};
    Decoration panel;
    qint64 enterMs = 250;
    qint64 exitMs = 200;
  };

  ~ModalEntry() override;

  // Closes with `result` (a dismissal closes with an invalid QVariant). Later calls
  // are ignored.
  void close(const QVariant& result = {});
  bool isClosing() const { return m_closing; }
  QWidget* content() const { return m_content; }
  QWidget* panelWidget() const { return m_panel; }
  // Closes the nearest modal entry above `inside` with `result`; false without one.
  static bool closeFrom(QWidget* inside, const QVariant& result);

 signals:
  // Emitted once, with the result; also when the entry is destroyed unclosed.
  void finished(const QVariant& result);

 protected:
  ModalEntry(QWidget* content, Options options);
  // Shows the entry in the overlay of `context`'s window and starts the entrance.
  void open(QWidget* context);
  // Opens `entry` over `context` and returns the result it finishes with, invalid
  // when the entry is destroyed open.
  static QCoro::Task<QVariant> openForResult(ModalEntry* entry, QWidget* context);
  // Places the panel for the animation progress `t` (0 hidden, 1 shown).
  virtual void layoutPanel(double t) = 0;
  // The panel's height at `width`: wrapped text is only as tall as the width it wraps at.
  int panelHeightForWidth(int width) const;
  double progress() const;
  AnimationController* controller() const { return m_controller.get(); }
  const Options& options() const { return m_options; }

  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  class Panel;

  Options m_options;
  QPointer<QWidget> m_content;
  QWidget* m_panel;
  // Where the keyboard focus goes back to on close.
  QPointer<QWidget> m_focusBefore;
  std::unique_ptr<AnimationController> m_controller;
  bool m_closing = false;
  bool m_finished = false;
};

}  // namespace meridale
