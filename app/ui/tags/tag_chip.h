#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "packages/tamsel_ui/animated_value.h"

class QLabel;

namespace meridale {

class AnimatedEffect;
class EffectWidget;
class KitIcon;
class VellWell;

/// A stadium-shaped tag chip: a check-circle icon when selected, a tag icon otherwise, the
/// label and an optional trailing view. Each change of selection bounces the icon.
class TagChip : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    bool selected = false;
    /// Without it the chip is inert: no tap, no haptic click.
    std::function<void()> onTap;
    /// A smaller bounce, for the home row.
    bool compact = false;
    /// Shown after the label; the chip takes ownership.
    QWidget* trailing = nullptr;
  };

  explicit TagChip(Options options, QWidget* parent = nullptr);
  ~TagChip() override;

  bool isSelected() const { return m_selected; }
  /// Plays the bounce when the state changes.
  void setSelected(bool selected);
  void setOnTap(std::function<void()> onTap);

  VellWell* well() const { return m_well; }
  KitIcon* icon() const { return m_icon; }
  QLabel* label() const { return m_label; }
  /// The outermost view of the icon's effect chain (its turn, scale and lift).
  EffectWidget* iconEffect() const { return m_turn; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void applyTap();
  double selectionShown() const;

  bool m_selected;
  bool m_compact;
  std::function<void()> m_onTap;
  VellWell* m_well;
  KitIcon* m_icon;
  QLabel* m_label;
  EffectWidget* m_turn;
  AnimatedEffect* m_firstPhase;
  std::unique_ptr<AnimatedValue<double>> m_surface;
};

}  // namespace meridale
