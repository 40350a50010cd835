#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QPointer>
#include <memory>
#include <optional>

#include "app/ui/elements/button_accessibility.h"
#include "app/ui/elements/button_action.h"
#include "app/ui/elements/button_metrics.h"
#include "packages/tamsel_ui/animated_value.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

class Pressable;
class Spinner;

// Overrides laid over a button's label style last; unset fields keep the style's.
struct ButtonTextStyle {
  std::optional<double> size;
  std::optional<int> weight;  // "wght" axis value
  std::optional<QColor> color;
};

// The options every kit push button shares.
struct ButtonOptions {
  // Empty = the button is disabled. An action that returns a task keeps the button
  // busy until the task ends.
  ButtonAction onPressed;
  bool hapticFeedback = true;
  // When given, it decides the loading look instead of the button's own task.
  std::optional<bool> isLoading;
  // How long the half opacity of a loading button takes to come and go.
  qint64 animationDurationMs = 200;
  std::optional<QSize> fixedSize;
};

// The shared base of the kit's push buttons: the press handling that waits for the
// action's task (a spinner and half opacity once it outlasts 100 ms), the content
// row of icon, elided label and spinner with 8 between items, and the press scaling.
// Subclasses paint their surface and pick their colours for each state. The widget
// itself is the focus target; a button without an action takes no focus.
class ButtonBase : public QAbstractButton, public KitButtonTarget {
  Q_OBJECT
 public:
  static constexpr qint64 kLoadingDelayMs = 100;
  static constexpr double kPressScale = 0.04;
  static constexpr int kGap = 8;

  ~ButtonBase() override;

  // The given `isLoading`, else whether the own task has run for 100 ms.
  bool isLoading() const;
  // Loading, or the own task still running: presses do nothing.
  bool isBusy() const;
  bool hasAction() const override { return bool(m_common.onPressed); }
  void simulateTap() override;
  // The opacity of surface and content shown now.
  double contentOpacity() const;
  Pressable* pressable() const { return m_pressable; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  struct States {
    bool disabled = false, pressed = false, hovered = false, loading = false;
  };
  // The row a subclass shows.
  struct Content {
    QString label;
    QWidget* richLabel = nullptr;  // a child of the button, shown in place of `label`
    QString icon;                  // Material glyph name; empty = none
    bool iconAtEnd = false;
    double iconSize = 16;
    double spinnerBox = 16;
    double spinnerInset = 2;  // the spinner is this much smaller than its box
    QColor spinnerColor;
    QMargins padding;
    QSize minimumSize;
    QFont font;
    Qt::Alignment alignment = Qt::AlignHCenter;
    bool fillWidth = false;
  };

  explicit ButtonBase(QWidget* parent);

  // Takes the shared options of a rebuild and refreshes.
  void setCommonOptions(ButtonOptions options);
  // Makes `next` the button's rich label, deleting `previous` when it is another one.
  void adoptRichLabel(QWidget* previous, QWidget* next);
  States states() const;
  // The label font: theme family, the platform size, weight 500, then `style`.
  QFont labelFont(const std::optional<ButtonTextStyle>& style) const;
  ButtonMetrics metrics() const { return ButtonMetrics::of(this); }
  // Recomputes size, spinner, press scaling and opacity, then repaints.
  void refresh();

  // A vertical gradient filling `rect` in the rounded shape of `radii`; none gives
  // the stadium (short ends half circles).
  static void paintVertical(QPainter& painter, const QRectF& rect,
                            const std::optional<CornerRadii>& radii, QList<QColor> colors,
                            QList<double> stops = {});

  virtual Content content() const = 0;
  virtual void paintSurface(QPainter&, const QRectF&, const States&) const {}
  // Laid over the content.
  virtual void paintSheen(QPainter&, const QRectF&, const States&) const {}
  virtual QColor labelColor(const States& states) const = 0;
  virtual QColor iconColor(const States& states) const { return labelColor(states); }
  virtual bool dimsWhileLoading() const { return true; }

  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Row {
    QRectF start, label, end;
    bool hasStart = false, hasEnd = false;
  };
  QCoro::Task<> handlePress();
  Row layoutRow(const Content& content) const;
  QSizeF rowSize(const Content& content) const;
  void placeChildren(const Content& content);
  void applyOpacity(double opacity);

  ButtonOptions m_common;
  bool m_internalLoading = false;
  bool m_running = false;
  bool m_hovered = false;
  quint64 m_pressCount = 0;
  Pressable* m_pressable = nullptr;
  QPointer<Spinner> m_spinner;
  std::unique_ptr<AnimatedValue<double>> m_opacity;
};

}  // namespace meridale
