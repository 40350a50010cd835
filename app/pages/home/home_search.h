#pragma once

#include <QLineEdit>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/home/entity_search.h"
#include "packages/tamsel_ui/animated_value.h"

class QLabel;
class QVBoxLayout;

namespace meridale {

class Box;
class EntityItemView;
class HomeStore;
class PinnedScrollContent;
class RowWindow;
class VellIconButton;
class WidgetObserver;

/// Makes the tag group card of `tags`; the home page and its search share one maker.
using TagGroupCardMaker =
    std::function<QWidget*(HomeStore& store, const TextSet& tags, QWidget* parent)>;

/// Makes tag group cards with `margin` and corners of `radius`; `settings` is the open
/// "settings" box.
TagGroupCardMaker tagGroupCards(Box& settings, QMargins margin, double radius);

/// The home page's search field: a press enters search mode, ends reordering and scrolls the
/// list back to the top; typing ends reordering. The clear button shows while the text is not
/// blank.
class HomeSearchTextField : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr qint64 kScrollMs = 500;

  explicit HomeSearchTextField(HomeStore& store, QWidget* parent = nullptr);
  ~HomeSearchTextField() override;

  /// The list a press scrolls back to the top; none by default.
  void setScrollTarget(QScrollArea* list) { m_scrollTarget = list; }
  VellIconButton* clearButton() const { return m_clear; }

  QSize sizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onTextChanged();
  void applyLook();
  void applyDirection();
  void placeClear();

  HomeStore& m_store;
  VellIconButton* m_clear;
  // A person put the focus here once (a press, Tab): the window may give it back.
  bool m_chosen = false;
  QPointer<QScrollArea> m_scrollTarget;
  std::unique_ptr<AnimatedValue<double>> m_scroll;
};

/// The search results: the matching tags as group cards, then the matching entities, then the
/// bottom space; or, when a non-blank query finds nothing, the no-result text and an add button
/// carrying the text as typed. Choosing a tag filters by it, leaves search and clears the text.
/// Only the rows in and near the visible area exist, with their cards: a keystroke or a scroll
/// makes those that come near and lets go of the others, so a long list costs only what is seen;
/// the scroll range still covers every result.
class SearchBodyView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kCardEntryMs = 350;
  static constexpr int kCardEntrySlide = 50;
  /// How far above and below the visible area rows exist, in viewport heights.
  static constexpr double kCardReach = 0.5;

  /// `settings` is the open "settings" box the cards read.
  SearchBodyView(HomeStore& store, QLineEdit& search, Box& settings, QWidget* parent = nullptr);
  ~SearchBodyView() override;

  /// The tags and entity ids listed now, in order, made into rows or not; both empty while the
  /// no-result text shows.
  const TextSet& shownTags() const { return m_shownTags; }
  std::vector<std::string> shownEntityIds() const;
  /// What takes taps over the tag card of `tag`, or null.
  QWidget* tagCard(const std::string& tag) const;
  /// The row of `id` if it is made (in or near the visible area), else null.
  EntityItemView* rowFor(const std::string& id) const;
  QScrollArea* scrollArea() const;
  /// The no-result text and its add button; hidden while results show.
  QWidget* noResults() const { return m_noResults; }

  /// Chooses `tag` as a tap on its card does.
  void chooseTag(const std::string& tag);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void onChange();
  void rebuildSearch();
  // Lists `found` (indices into the search's entities) and places the rows near the view.
  void setFound(std::vector<qsizetype> found);
  void placeWindow();
  void makeCards();

  HomeStore& m_store;
  QLineEdit& m_search;
  Box& m_settings;
  TagGroupCardMaker m_tagCard;
  std::unique_ptr<EntitySearch> m_searcher;
  PinnedScrollContent* m_scroll;
  // The matching tags' cards, above the rows.
  QWidget* m_tagColumn;
  QVBoxLayout* m_column;
  QWidget* m_noResults;
  QWidget* m_noResultsButton = nullptr;
  TextSet m_shownTags;
  // Every tag card made, shown or not: one for a tag of thousands takes long to delete.
  std::map<std::string, QPointer<QWidget>> m_tagCards;
  std::vector<qsizetype> m_found;
  std::unique_ptr<RowWindow> m_window;
  bool m_chained = false;
  WidgetObserver* m_observer;
};

}  // namespace meridale
