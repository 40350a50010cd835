#pragma once

#include <memory>

#include "app/ui/kit/decoration.h"
#include "app/ui/kit/gesture_detector_with_cursor.h"
#include "packages/tamsel_ui/animated_value.h"

namespace meridale {

// A selectable option card: the child centred on a faint rounded-superellipse card
// that gets a primary border, and a check badge in its top-end corner, when selected.
// Both changes animate over 200 ms.
class SelectionCard : public GestureDetectorWithCursor {
  Q_OBJECT
 public:
  static constexpr qint64 kAnimationMs = 200;
  static constexpr double kBadgeIconSize = 14;
  static constexpr double kBadgeInset = 2;

  SelectionCard(QWidget* child, bool selected, std::function<void()> onTap,
                QWidget* parent = nullptr);
  ~SelectionCard() override;

  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);
  // The badge's opacity drawn now, 0 to 1.
  double badgeOpacity() const;
  // The badge's box, in the card's coordinates; it keeps its corner when hidden.
  QRectF badgeRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  class Badge;
  Decoration cardDecoration() const;

  bool m_selected;
  std::unique_ptr<AnimatedValue<Decoration>> m_card;
  std::unique_ptr<AnimatedValue<double>> m_badgeOpacity;
  Badge* m_badge;
};

}  // namespace meridale
