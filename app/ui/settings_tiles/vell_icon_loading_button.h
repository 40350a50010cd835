#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

namespace meridale {

class AnimatedSwitcher;
class VellWell;

/// An icon button that shows a spinner in place of its icon while its action runs; the change
/// fades and scales over 150 ms. While loading it takes no taps and shows no highlight.
class VellIconLoadingButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kSwitchMs = 150;
  static constexpr int kSpinnerBox = 24;
  static constexpr double kIconSize = 24;
  static constexpr double kRadius = 16;

  struct Options {
    /// Makes the icon (or picture); called whenever the icon shows again.
    std::function<QWidget*()> icon;
    bool loading = false;
    std::function<void()> onPressed;
    std::optional<QColor> color;  // icon and spinner
    std::optional<QColor> backgroundColor;
    QMargins insets{8, 8, 8, 8};
  };

  explicit VellIconLoadingButton(Options options, QWidget* parent = nullptr);

  /// A rebuild with new options; a change of `loading` switches between icon and spinner.
  void setOptions(Options options);
  const Options& options() const { return m_options; }
  VellWell* well() const { return m_well; }
  /// The icon or the spinner's box, whichever is coming in.
  QWidget* shown() const;

 private:
  QWidget* makeSlot() const;

  Options m_options;
  VellWell* m_well;
  QWidget* m_content;
  AnimatedSwitcher* m_switcher;
  bool m_shownLoading = false;
};

}  // namespace meridale
