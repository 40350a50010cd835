#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "app/ui/elements/well_decoration.h"

namespace meridale {

class KitIcon;
class VellWell;

// A text button of dialogs and sheets: optional leading icon, content in weight 600.
// Without an action it sits on the theme's disabled colour with content in the
// surface colour.
class VellTextButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kIconGap = 4;
  static constexpr double kIconSize = 24;

  struct Options {
    QString icon;  // Material glyph name shown before the content; empty = none
    double iconSize = kIconSize;
    std::function<void()> onPressed;
    std::optional<QColor> foregroundColor;  // while enabled; none = text-button foreground
    std::optional<QColor> backgroundColor;  // while enabled
    std::optional<QColor> highlightColor;   // the well's one state colour
    // Fields it sets replace those of the default rectangle.
    std::optional<WellDecoration> decoration;
    QMargins insets{12, 16, 12, 16};
    std::optional<CornerRadii> borderRadius;  // none = 16 on every corner
  };

  // Takes ownership of `child`, usually a label.
  VellTextButton(QWidget* child, Options options, QWidget* parent = nullptr);

  void setOptions(Options options);
  const Options& options() const { return m_options; }
  VellWell* well() const { return m_well; }

 private:
  Options m_options;
  VellWell* m_well;
  QWidget* m_content;
  KitIcon* m_icon;
};

}  // namespace meridale
