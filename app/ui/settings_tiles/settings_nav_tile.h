#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace meridale {

class KitIcon;
class VellWell;

/// One tappable settings row: leading icon, title with an optional badge, subtitle, and a
/// chevron or another end view, on a well with a pale highlight. Without an action the well is
/// inert: no highlight, the ordinary cursor.
class SettingsNavTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 12;
  static constexpr int kBadgeGap = 6;
  static constexpr double kRoundRadius = 12;
  static constexpr double kLeadingIconSize = 18;
  static constexpr double kTrailingIconSize = 16;

  struct Options {
    QString title;
    QWidget* leading = nullptr;  // taken over, as are the other views
    std::function<void()> onTap;
    bool roundTop = false;
    bool roundBottom = false;
    QWidget* trailing = nullptr;  // none = a right-pointing chevron
    bool showTrailing = true;
    QWidget* subtitle = nullptr;
    QMargins insets{12, 10, 12, 10};
    int leadingWidth = 24;
    int leadingHeight = 24;
    QWidget* bottom = nullptr;
    bool showLeading = true;
    QWidget* titleBadge = nullptr;
    /// A switch row: whether it is on, which readers hear as a check box's state.
    std::optional<bool> checked;
    /// False where `trailing` takes the keys itself (a check box): one Tab stop per row.
    bool focusable = true;
  };

  explicit SettingsNavTile(Options options, QWidget* parent = nullptr);

  VellWell* well() const { return m_well; }
  /// The switch row's new state, for readers; the switch itself shows it.
  void setChecked(bool on);
  QLabel* titleLabel() const { return m_title; }
  /// The leading box; null without `showLeading`.
  QWidget* leadingBox() const { return m_leadingBox; }
  /// The view at the end (the chevron without `trailing`); null without `showTrailing`.
  QWidget* trailingView() const { return m_trailing; }
  /// The column of title and subtitle.
  QWidget* textBlock() const { return m_text; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applyTheme();

  Options m_options;
  VellWell* m_well;
  QWidget* m_content;
  QWidget* m_leadingBox = nullptr;
  QWidget* m_text;
  QLabel* m_title;
  QWidget* m_subtitleBox = nullptr;
  QWidget* m_bottomBox = nullptr;
  QWidget* m_trailing = nullptr;
  KitIcon* m_chevron = nullptr;
};

}  // namespace meridale
