#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace meridale {

class AlertPanel;

/// The new-version notice over the whole window: takes every pointer event, blurs `backdrop`
/// (Gaussian sigma 5) while shown, and centres an alert offering the update.
class UpdateNotice : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kBlurSigma = 5;

  UpdateNotice(QWidget* backdrop, std::function<void()> onDismiss, std::function<void()> onUpdate,
               QWidget* parent = nullptr);
  ~UpdateNotice() override;

  AlertPanel* alert() const { return m_alert; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void blurBackdrop(bool on);

  QPointer<QWidget> m_backdrop;
  AlertPanel* m_alert;
};

}  // namespace meridale
