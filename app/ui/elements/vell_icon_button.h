#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "app/ui/elements/well_decoration.h"

namespace meridale {

class KitIcon;
class VellWell;

// An icon on a rounded surface; greyed at half opacity when it has no action.
class VellIconButton : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString icon;                     // Material glyph name
    std::function<void()> onPressed;  // empty = disabled and greyed
    std::optional<double> iconSize;   // none = 20
    std::optional<QColor> iconColor;  // while enabled; none = on-surface
    std::optional<QColor> backgroundColor;
    // The one colour of hover, press and focus; none = the theme's.
    std::optional<QColor> highlightColor;
    std::optional<QMargins> insets;            // none = 10 on every side
    std::optional<WellDecoration> decoration;  // none = rectangle with radius 16
    QString tooltip;                           // also the accessible name
    std::optional<bool> selected;              // one choice of a group: whether it is chosen
  };

  explicit VellIconButton(Options options, QWidget* parent = nullptr);

  void setOptions(Options options);
  const Options& options() const { return m_options; }
  VellWell* well() const { return m_well; }
  KitIcon* icon() const { return m_icon; }

 private:
  Options m_options;
  VellWell* m_well;
  QWidget* m_content;
  KitIcon* m_icon;
};

// The icon button of app bars: icon 20 in the on-surface colour, highlight the
// on-surface colour at 0.1; disabled it is grey at half opacity.
class AppBarButton : public VellIconButton {
  Q_OBJECT
 public:
  struct Options {
    QString icon;
    std::function<void()> onPressed;
    QString tooltip;
    std::optional<WellDecoration> decoration;  // a shape decoration
  };

  explicit AppBarButton(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  VellIconButton::Options iconOptions(Options options) const;

  Options m_barOptions;
};

}  // namespace meridale
