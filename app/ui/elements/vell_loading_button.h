#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "app/ui/elements/well_decoration.h"

namespace meridale {

class AnimatedSwitcher;
class VellWell;

// A text button whose caller owns the loading flag: while it is on, a spinner grows in
// before the content (the row widens by 24 over 150 ms) and the button is a disabled
// well: no taps, no hover colour, the ordinary cursor.
class VellLoadingButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kSwitchMs = 150;

  struct Options {
    bool loading = false;
    std::function<void()> onPressed;  // empty = disabled
    std::optional<QColor> foregroundColor;
    std::optional<QColor> backgroundColor;
    std::optional<QMargins> insets;  // none = start and end 12, top and bottom 16
    // Fields it sets replace those of the default 16-radius rectangle (box kind only).
    std::optional<WellDecoration> decoration;
  };

  // Takes ownership of `child`, usually a label.
  VellLoadingButton(QWidget* child, Options options, QWidget* parent = nullptr);

  // A rebuild with new options; a change of `loading` switches the leading slot.
  void setOptions(Options options);
  const Options& options() const { return m_options; }
  VellWell* well() const { return m_well; }

 private:
  QWidget* leadingSlot() const;

  Options m_options;
  VellWell* m_well;
  QWidget* m_content;
  AnimatedSwitcher* m_leading;
  bool m_shownLoading = false;
};

}  // namespace meridale
