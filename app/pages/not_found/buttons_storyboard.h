#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <array>

namespace meridale {

class Box;
class VellAsyncButton;
class VellLoadingButton;

/// A gallery of the kit's buttons, reached only by sending the router to its path. Its two
/// loading buttons share one loading flag that either flips; its asynchronous button succeeds
/// and fails by turns.
class ButtonsStoryboard : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kAsyncWaitMs = 2000;

  /// `settings` is the open "settings" box.
  explicit ButtonsStoryboard(Box& settings, QWidget* parent = nullptr);

  bool loading() const { return m_loading; }
  /// The buttons top to bottom.
  const QList<QWidget*>& buttons() const { return m_buttons; }
  const std::array<VellLoadingButton*, 2>& loadingButtons() const { return m_loadingButtons; }
  VellAsyncButton* asyncButton() const { return m_asyncButton; }

  /// Waits 2 s on the animation clock, then flips the stored result and answers it; false when
  /// the page closed meanwhile.
  QCoro::Task<bool> onAsyncButton();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void setLoading(bool loading);

  Box& m_settings;
  bool m_loading = false;
  bool m_lastResult = false;
  QList<QWidget*> m_buttons;
  std::array<VellLoadingButton*, 2> m_loadingButtons{};
  VellAsyncButton* m_asyncButton = nullptr;
};

}  // namespace meridale
