/*
 * Provides the search half of the home page: the text field that enters search mode and the view
 * that lists what its text matches. The field writes search mode and reordering into the home
 * store, while the view listens to the field's text and to the store's entities and tags. Each
 * change runs the same path: filter the records, show or hide tag cards, hand ids and heights to
 * the row window, then make cards for the rows near the view. The view keeps indices into its
 * current searcher, so a new searcher must be followed by a new filtering.
 */
#include "app/pages/home/home_search.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/pages/home/bulk_tag_entity_card.h"
#include "app/pages/home/entity_item_view.h"
#include "app/pages/home/home_button_tools.h"
#include "app/pages/home/home_store.h"
#include "app/ui/elements/button_metrics.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/kit/pinned_scroll_content.h"
#include "app/ui/kit/row_window.h"
#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {
namespace {

constexpr int kSearchIconBox = 32;
constexpr double kSearchIconSize = 18;
constexpr double kSearchHintSize = 13;
constexpr int kSearchSpacerMinHeight = 180;

QColor searchFaded(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

// Takes every press on a result's tag card: in the results a tap anywhere chooses the tag.
class SearchTagTapArea : public QWidget {
 public:
  SearchTagTapArea(std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Accepting the press makes this widget receive the matching release; an ignored press would go
  // on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the card and released outside chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
      m_onTap();
  }

 private:
  std::function<void()> m_onTap;
};

// Fades and slides its card in once, when it is built. The opacity effect goes once the card
// is opaque: the card's sky does not draw inside one.
class SearchTagEntry : public QWidget {
 public:
  // Takes the card over as its own child. The tap area exists before the card is reparented, so
  // the card would lie on top of it if apply() did not raise the tap area.
  SearchTagEntry(QWidget* card, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent),
        m_card(card),
        m_tapArea(new SearchTagTapArea(std::move(onTap), this)),
        m_opacity(new QGraphicsOpacityEffect(this)),
        m_entry(
            AnimationClock::of(parent), 0.0,
            [](const double& a, const double& b, double t) { return a + (b - a) * t; },
            SearchBodyView::kCardEntryMs, Curves::easeOutQuart()) {
    card->setParent(this);
    setGraphicsEffect(m_opacity);
    // The callback is set before the animation starts, and apply() is called once by hand so that
    // the first frame already has the card low and transparent.
    m_entry.onChanged([this](double) { apply(); });
    m_entry.animateTo(1.0);
    apply();
  }
  QWidget* card() const { return m_card; }
  QWidget* tapArea() const { return m_tapArea; }
  QSize sizeHint() const override { return m_card->sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override { apply(); }

 private:
  void apply() {
    const double t = m_entry.value();
    // The offset shrinks as the entry runs: with a slide of 50 the card sits 50 pixels low at t =
    // 0, 25 at t = 0.5 and in place at t = 1. Its height stays the full height, so its lower part
    // is clipped by this widget meanwhile.
    m_card->setGeometry(0, int(std::lround((1.0 - t) * SearchBodyView::kCardEntrySlide)), width(),
                        height());
    if (m_opacity) {
      m_opacity->setOpacity(t);
      m_opacity->setEnabled(t < 1.0);
    }
    // The tap area covers the whole entry rather than the moving card, so a tap counts from the
    // first frame on.
    m_tapArea->setGeometry(rect());
    m_tapArea->raise();
  }

  QWidget* m_card;
  QWidget* m_tapArea;
  // The widget owns the effect once it is set and may delete it, hence the guarded pointer and the
  // check in apply().
  QPointer<QGraphicsOpacityEffect> m_opacity;
  AnimatedValue<double> m_entry;
};

}  // namespace

// The maker keeps a reference to `settings`, which must outlive it and the cards it makes; margin
// and radius are copied.
TagGroupCardMaker tagGroupCards(Box& settings, QMargins margin, double radius) {
  return [&settings, margin, radius](HomeStore& store, const TextSet& tags,
                                     QWidget* parent) -> QWidget* {
    return new BulkTagEntityCard(store, settings,
                                 {.tags = tags, .margin = margin, .borderRadius = radius}, parent);
  };
}

// The clear button is made before the signals are connected and the look applied, since both paths
// use it.
HomeSearchTextField::HomeSearchTextField(HomeStore& store, QWidget* parent)
    : QLineEdit(parent), m_store(store), m_clear(nullptr) {
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  // Tab reaches the field; only a press or typing enters search mode, and the window's
  // activation does not put the focus here on its own (see focusInEvent).
  setFocusPolicy(Qt::StrongFocus);
  m_clear = new VellIconButton({.icon = QStringLiteral("clear"),
                                .onPressed = [this] { clear(); },
                                .iconSize = 16,
                                .insets = QMargins(8, 8, 8, 8),
                                .decoration = WellDecoration{.shape = Decoration::Shape::circle},
                                .tooltip = AppLocalizations::of(this).entityUiClearSearch()},
                               this);
  m_clear->hide();
  connect(this, &QLineEdit::textChanged, this, &HomeSearchTextField::onTextChanged);
  // Typing ends reordering; a text the page clears itself does not.
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (m_store.isReorderable()) m_store.setIsReorderable(false);
    // Reached with Tab, the field enters search mode with the first key typed.
    if (!m_store.showSearchView()) m_store.setShowSearchView(true);
  });
  applyLook();
}

HomeSearchTextField::~HomeSearchTextField() = default;

// A direction change moves margins and button; a language change replaces the texts. Other changes
// end after the base class has handled them.
void HomeSearchTextField::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) applyDirection();
  if (event->type() != QEvent::LanguageChange) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  setPlaceholderText(l10n.entityUiSearch());
  setAccessibleName(l10n.entityUiSearch());
  // The options are copied, changed and set back, which keeps the icon, the press handler and the
  // shape.
  VellIconButton::Options clear = m_clear->options();
  clear.tooltip = l10n.entityUiClearSearch();
  m_clear->setOptions(std::move(clear));
}

// Refuses the focus a window activation brings until the field has been focused for another
// reason. After that, activation may give it back.
void HomeSearchTextField::focusInEvent(QFocusEvent* event) {
  // A window that is activated focuses its first control: not this one, which would take the
  // keys typed for the page.
  if (event->reason() == Qt::ActiveWindowFocusReason && !m_chosen) {
    clearFocus();
    return;
  }
  // Each reason but activation counts, so a plain setFocus() from code marks the field as chosen
  // too.
  if (event->reason() != Qt::ActiveWindowFocusReason) m_chosen = true;
  QLineEdit::focusInEvent(event);
}

// Also run when the clear button appears or goes, because the text margins set at its end depend
// on that.
void HomeSearchTextField::applyLook() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  setPlaceholderText(AppLocalizations::of(this).entityUiSearch());
  // Screen readers read the hint as the field's name.
  setAccessibleName(placeholderText());
  QFont font = this->font();
  font.setPixelSize(int(kSearchHintSize));
  setFont(font);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, theme.colors.onSurface);
  colours.setColor(QPalette::PlaceholderText, theme.hint.color);
  setPalette(colours);
  applyDirection();
}

// Keeps the text clear of what is drawn over the field: 32 pixels for the search icon at the start
// and the clear button's width at the end, or nothing there while the button is hidden. Left and
// right swap in right-to-left layouts.
void HomeSearchTextField::applyDirection() {
  const QMargins padding = ButtonMetrics::of(this).padding;
  // The margins are physical: the icon's side is the start, the clear button's the end.
  const int clear = m_clear->isVisible() ? m_clear->sizeHint().width() : 0;
  if (isRightToLeft()) {
    setTextMargins(clear, 0, kSearchIconBox, 0);
    setContentsMargins(padding.right() / 2, 0, 0, 0);
  } else {
    setTextMargins(kSearchIconBox, 0, clear, 0);
    setContentsMargins(0, 0, padding.right() / 2, 0);
  }
  placeClear();
}

// Centres the button vertically, 4 pixels from the end edge. In a field 300 wide, a button 32 wide
// goes to x = 264, or to x = 4 when the layout is right-to-left.
void HomeSearchTextField::placeClear() {
  const QSize clear = m_clear->sizeHint();
  const int x = isRightToLeft() ? 4 : width() - clear.width() - 4;
  m_clear->setGeometry(x, (height() - clear.height()) / 2, clear.width(), clear.height());
}

QSize HomeSearchTextField::sizeHint() const {
  // The height follows the icon buttons, so the field lines up with them in a row.
  return {QLineEdit::sizeHint().width(), ButtonMetrics::of(this).iconButtonSize.height()};
}

// Acts when the text turns from blank to not blank or back; further keystrokes return early.
// Spaces alone count as blank, so they bring up no clear button.
void HomeSearchTextField::onTextChanged() {
  const bool blank = text().trimmed().isEmpty();
  if (m_clear->isVisible() == !blank) return;
  m_clear->setVisible(!blank);
  applyLook();
}

// The base class goes first and places the cursor. Search mode is entered even without a scroll
// target; the scrolling alone depends on one.
void HomeSearchTextField::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  m_store.setShowSearchView(true);
  m_store.setIsReorderable(false);
  if (!m_scrollTarget) return;
  QScrollBar* bar = m_scrollTarget->verticalScrollBar();
  // Starts from where the bar stands now. A further press replaces a running animation, so two
  // never move the bar at once.
  m_scroll = std::make_unique<AnimatedValue<double>>(
      AnimationClock::of(this), double(bar->value()),
      [](double a, double b, double t) { return a + (b - a) * t; }, kScrollMs,
      Curves::easeOutQuart());
  m_scroll->onChanged([this](double value) {
    // The list may be deleted while the animation still runs, so the guarded pointer is checked at
    // each step.
    if (m_scrollTarget) m_scrollTarget->verticalScrollBar()->setValue(int(std::lround(value)));
  });
  m_scroll->animateTo(0.0);
}

void HomeSearchTextField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  placeClear();
}

void HomeSearchTextField::paintEvent(QPaintEvent* event) {
  // The text is painted first, on a transparent base, and the outline and icon go over it.
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const QColor outline = hasFocus() ? searchFaded(theme.colors.primary, 0.5) : theme.fieldOutline;
  painter.setPen(QPen(outline, 1));
  painter.setBrush(Qt::NoBrush);
  // Half a pixel in on each side keeps the 1-pixel pen inside the widget. A field of 300 by 40
  // gives a box of 299 by 39, and the radius of 19.5 makes its ends round.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  // The icon spans x = 8 to 26 from the start edge, inside the 32 pixels the text margin keeps
  // free.
  const double x = isRightToLeft() ? width() - 8 - kSearchIconSize : 8;
  MaterialIcon::paint(painter, QStringLiteral("search"),
                      QRectF(x, (height() - kSearchIconSize) / 2, kSearchIconSize, kSearchIconSize),
                      theme.hint.color);
}

// Holds references to the store, the field and the settings box, which must outlive the view. The
// row window is made before the first search because rebuildSearch() asks it for existing rows.
SearchBodyView::SearchBodyView(HomeStore& store, QLineEdit& search, Box& settings, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_search(search),
      m_settings(settings),
      m_tagCard(tagGroupCards(settings, QMargins(10, 4, 10, 4), 16)),
      m_scroll(new PinnedScrollContent(this)),
      m_tagColumn(new QWidget),
      m_column(new QVBoxLayout(m_tagColumn)),
      m_noResults(new QWidget(this)) {
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->widget()->setAutoFillBackground(false);
  m_column->setContentsMargins(0, 4, 0, 0);
  m_column->setSpacing(0);
  m_scroll->setLeading(m_tagColumn);
  m_scroll->setFooter(new ThumbReachSpacer(kSearchSpacerMinHeight));
  m_window = std::make_unique<RowWindow>(
      *m_scroll, kCardReach, [this](qsizetype index, QWidget* parent) -> QWidget* {
        // `index` is a place in m_found, whose value is in turn an index into the searcher's
        // entities. Both must be current when the window asks for a row. The row starts without
        // its card, which makeCards() adds.
        const Entity& entity = m_searcher->entities().at(m_found[size_t(index)]);
        return new EntityItemView(entity, m_store, m_settings, {}, parent,
                                  EntityItemView::CardTiming::onDemand);
      });
  connect(m_scroll, &PinnedScrollContent::rowsPlaced, this, &SearchBodyView::placeWindow);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scroll);
  outer->addWidget(m_noResults);

  auto* noResults = new QVBoxLayout(m_noResults);
  noResults->addStretch();
  auto* text = new QLabel(AppLocalizations::of(parent ? parent : this).homeNoSearchResults());
  text->setObjectName(QStringLiteral("homeNoSearchResults"));
  text->setAlignment(Qt::AlignCenter);
  noResults->addWidget(text);
  noResults->addSpacing(8);
  noResults->addStretch();
  m_noResults->hide();

  // onChange() filters with the searcher, so the searcher has to exist first.
  rebuildSearch();
  connect(&m_search, &QLineEdit::textChanged, this, &SearchBodyView::onChange);
  onChange();
  // The first function reads the values to follow, the second runs when one changes. Selected tags
  // are among them because the tag filter decides the height of each row.
  m_observer = new WidgetObserver(
      this,
      [this] {
        (void)m_store.entities();
        (void)m_store.liveTags();
        (void)m_store.selectedTags();
      },
      [this] {
        rebuildSearch();
        onChange();
      });
}

SearchBodyView::~SearchBodyView() = default;

QScrollArea* SearchBodyView::scrollArea() const { return m_scroll; }

// m_found still indexes the old searcher when this returns, so each caller runs onChange() right
// after it.
void SearchBodyView::rebuildSearch() {
  m_searcher = std::make_unique<EntitySearch>(m_store.entities(), m_store.nowMs());
  // Rows made so far take the changed records here, once, and keystrokes only reorder them.
  for (const Entity& entity : m_searcher->entities())
    if (EntityItemView* row = rowFor(entity.id())) row->setEntity(entity);
}

std::vector<std::string> SearchBodyView::shownEntityIds() const { return m_window->ids(); }

// Hidden cards stay in m_tagCards, so the tag is checked against those shown first; a made but
// hidden card gives null.
QWidget* SearchBodyView::tagCard(const std::string& tag) const {
  if (std::ranges::find(m_shownTags, tag) == m_shownTags.end()) return nullptr;
  const auto found = m_tagCards.find(tag);
  if (found == m_tagCards.end() || !found->second) return nullptr;
  return static_cast<SearchTagEntry*>(found->second.data())->tapArea();
}

EntityItemView* SearchBodyView::rowFor(const std::string& id) const {
  return static_cast<EntityItemView*>(m_window->rowFor(id));
}

// Refreshes the whole result from the field's text. It ends either in the no-result view or in the
// list, and both ways go through setFound() so that the window matches what is shown.
void SearchBodyView::onChange() {
  const QString text = m_search.text();
  const std::vector<qsizetype> found = m_searcher->filteredIndices(text);
  const TextSet tags = matchingTags(m_store.liveTags(), text);
  const bool blank = text.trimmed().isEmpty();

  while (QLayoutItem* item = m_column->takeAt(0)) delete item;
  // Cards that no longer match are hidden, not deleted, and used again when their tag matches
  // later. Taking the layout items out above leaves the widgets alive.
  for (auto& [tag, card] : m_tagCards)
    if (card && std::ranges::find(tags, tag) == tags.end()) card->hide();
  // A blank query with nothing to list still shows the list, not the no-result text.
  if (!blank && found.empty() && tags.empty()) {
    m_shownTags.clear();
    setFound({});
    // The button is made anew because it carries the text it was built with, and that changes with
    // each keystroke.
    delete m_noResultsButton;
    // The add page gets the text as typed.
    m_noResultsButton = new AddEntityButton(m_store, text, true, m_noResults);
    auto* column = static_cast<QVBoxLayout*>(m_noResults->layout());
    // Goes in before the closing stretch: stretch, label, spacing and stretch make four items, so
    // the button gets index 3.
    column->insertWidget(column->count() - 1, m_noResultsButton, 0, Qt::AlignHCenter);
    m_scroll->hide();
    m_noResults->show();
    return;
  }
  m_noResults->hide();
  m_scroll->show();

  for (const std::string& tag : tags) {
    // A tag seen for the first time gets an empty entry here, which is then filled; a known one
    // hands back its card without a second entry animation.
    QPointer<QWidget>& card = m_tagCards[tag];
    if (!card) {
      QWidget* made = m_tagCard(m_store, TextSet{tag}, m_tagColumn);
      // Later, once the release has been handled: the choice rebuilds this view.
      const auto choose = [this, tag] {
        // `this` is the call's context object, so the queued choice is dropped if the view is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this, tag] { chooseTag(tag); }, Qt::QueuedConnection);
      };
      card = new SearchTagEntry(made, choose, m_tagColumn);
      // At their own height: the column would squeeze them to their minimum.
      card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    m_column->addWidget(card);
    card->show();
  }
  m_shownTags = tags;
  // Lays the column out now instead of at the next event pass, so that its size is settled before
  // the rows are placed.
  m_column->activate();
  setFound(found);
}

// m_found is replaced before setItems(), since the window's row maker reads it. Ids and heights
// run in parallel: three results of natural height 80 with the middle one closed by the filter
// give 80, 0, 80, and the closed one stays among the ids.
void SearchBodyView::setFound(std::vector<qsizetype> found) {
  m_found = std::move(found);
  std::vector<std::string> ids;
  std::vector<int> heights;
  ids.reserve(m_found.size());
  heights.reserve(m_found.size());
  // Rows the tag filter closes take no height, as the home list's do.
  const TagFilter filter(m_store);
  const int natural = EntityItemView::naturalHeight(this);
  for (const qsizetype index : m_found) {
    const std::string& id = m_searcher->entities().at(index).id();
    ids.push_back(id);
    heights.push_back(filter.passes(id) ? natural : 0);
  }
  m_window->setItems(std::move(ids), std::move(heights));
  m_chained = false;
  makeCards();
}

// Runs when the scroll content has placed its rows and on each show. A change in the made rows
// invalidates the Tab order, which makeCards() then sets again.
void SearchBodyView::placeWindow() {
  if (m_window->place()) m_chained = false;
  makeCards();
}

// Completes the rows the window has made. Rows that have their card are passed over, and the Tab
// order is redone just when m_chained was cleared, so a scroll that brings nothing new does little
// work.
void SearchBodyView::makeCards() {
  // Before the first show nothing is seen: the rows wait for it.
  if (!m_scroll->isVisible()) return;
  for (QWidget* made : m_window->rows()) {
    auto* row = static_cast<EntityItemView*>(made);
    if (!row->card()) {
      row->ensureCard();
      // A new card brings new controls, which the present Tab order does not know.
      m_chained = false;
    }
  }
  if (m_chained) return;
  // The chain begins after the last control in the tag cards, which stand above the rows.
  m_chained = true;
  // Rows are made as they come near the view, in any order: Tab follows the list's order.
  m_window->chainFocus(lastFocusableIn(m_tagColumn));
}

void SearchBodyView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Rows placed before the first show made no cards: nothing was visible yet.
  placeWindow();
}

// The tag is selected before search closes, so the home list is already filtered when it returns.
// Clearing the text then runs onChange() through textChanged.
void SearchBodyView::chooseTag(const std::string& tag) {
  m_store.addSelectedTag(tag);
  m_store.setShowSearchView(false);
  m_search.clear();
  // Nothing shows the text any more: typing must not change it unseen.
  m_search.clearFocus();
}

}  // namespace meridale
