#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class QLineEdit;

namespace meridale {

class AnchoredOverlay;
class HomeStore;
class SecondaryButton;
class WidgetObserver;

/// The add button of the home page: "/create" with `prefillText` as its extra, the label
/// shown when asked. It spins and ignores presses while the store syncs.
class AddEntityButton : public QWidget {
  Q_OBJECT
 public:
  AddEntityButton(HomeStore& store, std::optional<QString> prefillText, bool showLabel,
                  QWidget* parent = nullptr);

  SecondaryButton* button() const { return m_button; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  HomeStore& m_store;
  std::optional<QString> m_prefillText;
  bool m_showLabel;
  SecondaryButton* m_button;
  WidgetObserver* m_observer;
};

/// The home toolbar: the sort menu, the reorder switch (only under the custom order), the add
/// button in its first-run sign post, and the settings button. `search` is the page's search
/// field, whose text the reorder switch clears.
class HomeButtonTools : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 6;
  static constexpr int kMenuWidth = 200;

  HomeButtonTools(HomeStore& store, QLineEdit& search, QWidget* parent = nullptr);

  SecondaryButton* sortButton() const { return m_sortButton; }
  AnchoredOverlay* sortMenu() const { return m_sortMenu; }
  /// Null while the order is not custom.
  SecondaryButton* reorderButton() const { return m_reorderButton; }
  AddEntityButton* addButton() const { return m_addButton; }
  SecondaryButton* settingsButton() const { return m_settingsButton; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  QWidget* buildSortMenu(std::function<void()> close);

  HomeStore& m_store;
  QLineEdit& m_search;
  AnchoredOverlay* m_sortMenu;
  SecondaryButton* m_sortButton = nullptr;
  SecondaryButton* m_reorderButton = nullptr;
  AddEntityButton* m_addButton;
  SecondaryButton* m_settingsButton;
  WidgetObserver* m_observer;
};

}  // namespace meridale
