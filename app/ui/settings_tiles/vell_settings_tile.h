#pragma once

#include <QMargins>
#include <QWidget>

namespace meridale {

/// A rounded card for free content such as a group of switches, 6 below what precedes it.
/// Given free width it asks for at most 600; stretched by its column it fills it.
class VellSettingsTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTopGap = 6;
  static constexpr int kMaxWidth = 600;
  static constexpr double kRadius = 24;
  static constexpr double kFillOpacity = 0.7;

  /// Takes ownership of `child`; `insets` lie between the card's edge and it.
  VellSettingsTile(QWidget* child, QMargins insets, QWidget* parent = nullptr);

  QWidget* card() const { return m_card; }
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void applyTheme();

  QWidget* m_card;
};

}  // namespace meridale
