#pragma once

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "app/ui/dropdown/custom_dropdown_menu_item.h"
#include "app/ui/dropdown/dropdown_menu_layout.h"
#include "app/ui/dropdown/menu_background.h"
#include "app/ui/kit/decoration.h"
#include "app/ui/theme/app_theme.h"

namespace meridale {

class AnimationController;
class DropdownMenu;

/// Whether a row stays visible for a query: answered at once (`now`) or maybe later (`later`).
struct DropdownSearchMatch {
  using Now = std::function<bool(const CustomDropdownMenuItem& item, const QString& query)>;
  using Later = std::function<QCoro::Task<bool>(const CustomDropdownMenuItem& item, QString query)>;

  DropdownSearchMatch() = default;
  template <typename F>
  requires std::is_invocable_r_v<QCoro::Task<bool>, F&, const CustomDropdownMenuItem&, QString>
  DropdownSearchMatch(F match) : later(std::move(match)) {}

  Now now;
  Later later;
};

/// A match function that answers at once: a search pass over it never waits.
inline DropdownSearchMatch immediateSearchMatch(DropdownSearchMatch::Now match) {
  DropdownSearchMatch out;
  out.now = std::move(match);
  return out;
}

/// Everything one opening of the menu needs from its button.
struct DropdownRouteOptions {
  std::vector<CustomDropdownMenuItem*> items;
  QRectF buttonRect;
  int selectedIndex = 0;
  /// The button's value is not among its items: no row is marked.
  bool hasNoSelection = false;
  QColor selectedItemColor, selectedItemTextColor;
  AppTheme::TextStyle style;
  Decoration menuDecoration;
  DropdownDirection direction = DropdownDirection::textDirection;
  Qt::LayoutDirection reading = Qt::LeftToRight;
  QLineEdit* searchController = nullptr;
  QWidget* searchField = nullptr;
  DropdownSearchMatch searchMatchFn;
  QString barrierLabel;
};

/// The pop-up layer of an open dropdown: a transparent barrier over the whole window that
/// closes the menu on a tap outside it, and the menu placed against the button. Lives in the
/// window's overlay; the page behind is never dimmed.
class DropdownRoute : public QWidget {
  Q_OBJECT
 public:
  /// Opens over `button`'s window; takes ownership of the items (and, while open, of the
  /// search field, which it hands back to `button` when it goes).
  DropdownRoute(DropdownRouteOptions options, QWidget* button);
  ~DropdownRoute() override;

  /// Closes with `value` (none: dismissed) and animates out; later calls do nothing.
  void pop(std::optional<QString> value);
  /// Takes the route away at once, without a result.
  void remove();
  bool isActive() const { return !m_closed; }

  /// The button moved or changed size: the menu is placed again.
  void setButtonRect(const QRectF& rect);
  const QRectF& buttonRect() const { return m_options.buttonRect; }
  const DropdownRouteOptions& options() const { return m_options; }
  /// Row heights as last laid out, 36 until then.
  std::vector<double>& itemHeights() { return m_itemHeights; }
  DropdownRows rows() const;
  double availableHeight() const { return height(); }
  AnimationController* animation() const { return m_animation.get(); }
  DropdownMenu* menu() const { return m_menu; }

 signals:
  /// Once, when a row was chosen (with its value) or the menu closed without one.
  void closed(std::optional<QString> value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void finish(std::optional<QString> value);

  DropdownRouteOptions m_options;
  QPointer<QWidget> m_button;
  std::vector<double> m_itemHeights;
  std::unique_ptr<AnimationController> m_animation;
  DropdownMenu* m_menu = nullptr;
  bool m_closed = false;
  bool m_scrollPlaced = false;
  QSize m_maskSize;
  /// Set once the decoration has its defaults.
  std::optional<MenuBackground> m_background;
  /// The menu's height with every row listed, as last placed.
  int m_tallestMenuHeight = 0;
};

}  // namespace meridale
