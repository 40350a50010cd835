#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/pages/home/home_search.h"
#include "packages/tamsel_ui/animated_value.h"

class QAbstractScrollArea;
class QGraphicsOpacityEffect;

// The home page's animated containers.
namespace meridale {

class HeightFactorBox;
class HomeStore;

/// The home page's vertical scroll bar: 5 px with a round thumb, always shown when `always`,
/// else the platform's own.
void styleHomeScrollBar(QAbstractScrollArea* area, bool always);

/// The toolbar slot: rolls the old view out and the new one in, sideways, over 300 ms.
class HomeToolbarSlot : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kRollMs = 300;

  explicit HomeToolbarSlot(QWidget* parent = nullptr);
  /// Shows `view` (taking it over); it comes in from the right when `fromRight`, else from the
  /// left, while the old one leaves on the other side and is deleted at the end.
  void setView(QWidget* view, bool fromRight, bool animate = true);
  QWidget* view() const { return m_view; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QPointer<QWidget> m_view;
  QPointer<QWidget> m_leaving;
  bool m_fromRight = true;
  std::unique_ptr<AnimatedValue<double>> m_progress;
};

/// Switches between the list and the search results with a vertical shared-axis move: the
/// incoming view rises in and fades in while the outgoing one rises away and fades out.
class HomePageSwitch : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kSwitchMs = 300;
  static constexpr int kTravel = 30;

  explicit HomePageSwitch(QWidget* parent = nullptr);
  /// Shows `view` (a child of this switch); `onHidden` runs when the old one is out of sight.
  void show(QWidget* view, bool animate, std::function<void(QWidget*)> onHidden = {});
  QWidget* current() const { return m_current; }
  bool isSwitching() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place(double t);

  QPointer<QWidget> m_current;
  QPointer<QWidget> m_previous;
  std::function<void(QWidget*)> m_onHidden;
  std::unique_ptr<AnimatedValue<double>> m_progress;
};

/// The pinned tag group card: shown while a tag filter is on, growing in (height, opacity,
/// scale from 0.9, and a rise of 32 px) over 400 ms and shrinking away when it goes off.
class TagGroupCardSlot : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kChangeMs = 400;
  static constexpr int kRise = 32;
  static constexpr int kMarginTop = 8;

  TagGroupCardSlot(HomeStore& store, TagGroupCardMaker maker, QWidget* parent = nullptr);
  ~TagGroupCardSlot() override;

  /// 0 hidden, 1 shown; between while animating.
  double shownFraction() const { return m_shown.value(); }
  /// The card now shown, or null.
  QWidget* card() const { return m_card; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void apply(double fraction);

  HomeStore& m_store;
  TagGroupCardMaker m_maker;
  QWidget* m_holder;
  QPointer<QWidget> m_card;
  TextSet m_tags;
  bool m_filtering = false;
  AnimatedValue<double> m_shown;
  class WidgetObserver* m_observer;
};

}  // namespace meridale
