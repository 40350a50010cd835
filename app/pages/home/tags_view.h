#pragma once

#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/ui/kit/keyed_children.h"
#include "packages/tamsel_ui/observable.h"

class QLabel;

namespace meridale {

class HomeStore;
class TagChip;

/// One chip of the home tag row: selected while the store's filter holds the tag, with a
/// badge counting the listed entities that carry it (hidden for exactly one). A tap toggles
/// the tag in the filter, ends reorder mode, then reports the new state.
class TagItemView : public QWidget {
  Q_OBJECT
 public:
  TagItemView(HomeStore& store, std::string tag, std::function<void(bool)> onToggle,
              QWidget* parent = nullptr);
  ~TagItemView() override;

  const std::string& tag() const { return m_tag; }
  TagChip* chip() const { return m_chip; }
  /// The count shown by the badge; empty while it is hidden.
  QString badgeText() const;
  /// Whether the badge is, or is growing to be, shown.
  bool badgeShown() const;
  /// The badge, whose size follows its count.
  QWidget* badge() const { return m_badge; }

 private:
  void toggle();
  void refresh();
  int carriers() const;

  HomeStore& m_store;
  std::string m_tag;
  std::function<void(bool)> m_onToggle;
  TagChip* m_chip;
  QWidget* m_badge;
  std::unique_ptr<Reaction<std::pair<bool, int>>> m_reaction;
};

/// The home screen's horizontally scrolling row of tag chips, one per tag in use in the
/// store's order. Selecting a chip records the filter's use; deselecting records nothing.
class TagsView : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kHeight = 34;

  explicit TagsView(HomeStore& store, QWidget* parent = nullptr);
  ~TagsView() override;

  /// The chips in the order shown.
  std::vector<TagItemView*> items() const;

 private:
  void sync();

  HomeStore& m_store;
  QWidget* m_row;
  std::unique_ptr<KeyedChildren<std::string>> m_children;
  std::unique_ptr<Reaction<std::vector<std::string>>> m_reaction;
};

}  // namespace meridale
