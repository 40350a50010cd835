#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/ui/elements/vell_back_button.h"
#include "app/ui/kit/settings_box_listener_mixin.h"

namespace meridale {

class DefaultBottomBar;

/// The top bar of inner pages: a 40-high row of a start view, the title and the actions, below
/// the space of the window's title strip. Without a leading view of its own it shows a back
/// button while the router has a page below this one, or always when it has a `popTarget` (a
/// page reached directly then goes there). Any change of the "settings" box rebuilds its
/// content.
class AdaptiveAppBar : public QWidget, public SettingsBoxListenerMixin {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 40;
  static constexpr double kBackButtonRadius = 8;

  struct Options {
    bool automaticallyImplyLeading = true;
    QWidget* leading = nullptr;             // taken over
    QString title;                          // empty = none
    QList<QWidget*> actions;                // taken over, in order
    std::optional<QColor> backgroundColor;  // none = transparent
    bool collapsed = false;                 // the row is 0 high; only the strip's space remains
    std::optional<PopTarget> popTarget;     // where back goes when nothing can be popped
  };

  /// `settings` is the open "settings" box.
  AdaptiveAppBar(Box& settings, Options options, QWidget* parent = nullptr);

  /// Height of the row: 40, or 0 when collapsed.
  int rowHeight() const { return m_options.collapsed ? 0 : kRowHeight; }
  /// The row plus the title strip: 74, or 82 on macOS 26 and later.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, rowHeight()}; }

  const Options& options() const { return m_options; }
  /// Replaces the title (a new language).
  void setTitle(const QString& title);
  DefaultBottomBar* content() const { return m_content; }
  /// The back button while one shows, else null.
  QWidget* backButton() const { return m_backButton; }

 protected:
  void onSettingsChanged() override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  bool canDismiss() const;
  QWidget* makeBackButton();
  void goBack();

  Options m_options;
  DefaultBottomBar* m_content = nullptr;
  QPointer<QWidget> m_backButton;
};

}  // namespace meridale
