#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace meridale {

class KitIcon;
class VellWell;

/// A full-width action row: an icon and a label, both in `color` when given, inset 16 at the
/// sides and 12 above and below; the theme's hover, focus and press colours fill the whole
/// rectangle.
class EntityActionButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kIconSize = 16;
  static constexpr int kGap = 16;

  struct Options {
    QString icon;  // Material glyph name
    QString label;
    std::optional<QColor> color;  // none = the surrounding colours
    std::function<void()> onTap;
  };

  explicit EntityActionButton(Options options, QWidget* parent = nullptr);

  VellWell* well() const { return m_well; }
  KitIcon* icon() const { return m_icon; }

 private:
  VellWell* m_well;
  KitIcon* m_icon;
};

}  // namespace meridale
