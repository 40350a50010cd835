#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

#include "packages/tamsel/completer.h"

namespace meridale {

class AnimationController;

/// Two pages side by side, each filling the view, moved only by `animateTo` (no swipe).
/// While at rest only the current page is shown, so the other takes neither focus nor input.
class TwoPageView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kSlideMs = 200;

  /// Takes over both pages.
  TwoPageView(QWidget* first, QWidget* second, QWidget* parent = nullptr);
  ~TwoPageView() override;

  /// 0 on the first page, 1 on the second, in between while sliding.
  double position() const;
  /// Slides to page 0 or 1 over 200 ms, ease-in-out; completes when the slide has ended, or
  /// at once when the view goes away or a new slide starts first.
  QCoro::Task<> animateTo(int page);

  QWidget* page(int index) const { return index == 0 ? m_first : m_second; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  AnimationController& controller();
  void place();
  void releasePending();

  QWidget* m_first;
  QWidget* m_second;
  std::unique_ptr<AnimationController> m_controller;
  // The wait of the slide running now.
  std::optional<Completer<void>> m_pending;
};

}  // namespace meridale
