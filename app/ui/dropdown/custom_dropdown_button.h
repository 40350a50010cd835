#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/ui/dropdown/custom_dropdown_menu_item.h"
#include "app/ui/dropdown/dropdown_direction.h"
#include "app/ui/dropdown/dropdown_route.h"
#include "app/ui/elements/button_accessibility.h"
#include "app/ui/kit/decoration.h"
#include "app/ui/theme/app_theme.h"

namespace meridale {

/// The kit's dropdown: a focusable surface showing the caller's view that, when activated,
/// opens a menu of rows 4 px below itself, with the caller's search field above a list
/// filtered by the caller's match function. Choosing a row closes the menu and reports its
/// value. Values are strings (its one caller offers zone names). A screen reader reads it as a
/// button: its accessible name, else the texts it shows.
class CustomDropdownButton : public QWidget, public KitButtonTarget {
  Q_OBJECT
 public:
  struct Options {
    QStringList items;
    /// Decides which row is marked; none or a value not in `items` marks none.
    std::optional<QString> value;
    /// Makes the row of one value; called for every value at each opening.
    std::function<CustomDropdownMenuItem*(const QString& value)> itemBuilder;
    /// The chosen value, after the menu closed with a choice (also the marked one again).
    std::function<void(std::optional<QString>)> onChanged;
    /// True right after the menu opened, false after it closed, however it closed.
    std::function<void(bool)> onMenuOpenChanged;
    /// Colour of the focus highlight (transparent: the theme's) and the corners of the
    /// button's highlight.
    Decoration inkDecoration;
    Decoration menuDecoration;
    /// Text of the button's content and of the menu.
    AppTheme::TextStyle style;
    QColor selectedItemColor, selectedItemTextColor;
    /// The query; the open menu follows its text and selection.
    QPointer<QLineEdit> searchController;
    /// Shown above the list while the menu is open; the button takes ownership.
    QWidget* searchField = nullptr;
    DropdownSearchMatch searchMatchFn;
    DropdownDirection direction = DropdownDirection::textDirection;
  };

  /// Takes ownership of `buttonChild`, everything the closed button shows.
  CustomDropdownButton(QWidget* buttonChild, Options options, QWidget* parent = nullptr);
  ~CustomDropdownButton() override;

  /// A new description from the parent: the selected index is computed again; an open menu
  /// keeps the selection it opened with.
  void setOptions(Options options);
  const Options& options() const { return m_options; }

  /// True exactly when there are items.
  bool enabled() const { return !m_options.items.isEmpty(); }
  /// Position of the first item equal to the value; none when absent.
  std::optional<int> selectedIndex() const { return m_selectedIndex; }
  /// The button's rectangle in the coordinates of its window's overlay.
  QRectF getRect() const;
  /// Opens the menu.
  void handleTap();
  bool hasAction() const override { return enabled(); }
  void simulateTap() override { handleTap(); }
  /// Takes an open menu away without a result.
  void removeDropdownRoute();
  DropdownRoute* openRoute() const { return m_route; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Orientation { portrait, landscape };
  void updateSelectedIndex();
  void applyLook();
  Orientation orientation() const;
  void didChangeMetrics();
  void onRouteClosed(const std::optional<QString>& value);

  Options m_options;
  QWidget* m_child;
  std::optional<int> m_selectedIndex;
  QPointer<DropdownRoute> m_route;
  std::optional<Orientation> m_lastOrientation;
  std::optional<QRectF> m_buttonRect;
  QPointer<QWidget> m_window;
  bool m_hovered = false;
  bool m_pressed = false;
};

}  // namespace meridale
