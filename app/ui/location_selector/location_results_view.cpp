/*
 * Shows the state of a location search as one scrolling page. setInput stores the state and
 * rebuild makes the whole page anew from it, section by section. Tiles are costly to make in bulk,
 * so each location first gets a placeholder; scrolling, resizing, showing and rebuilding schedule
 * a pass that fills those near the viewport, and moving the focus fills the next one in line.
 * m_placeholders lists them in page order, and both the visible pass and the focus handling depend
 * on it.
 */
#include "app/ui/location_selector/location_results_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/services/crash_reporting/package_info.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/kit/url_opener.h"
#include "app/ui/location_selector/location_tiles.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"
#include "meridale_config.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr int kSideInset = 16;
constexpr int kTileGap = 8;
constexpr int kSectionGap = 24;
constexpr double kLargeIcon = 64;

// Stands in for a tile until it scrolls into view.
class TilePlaceholder : public QWidget {
 public:
  TilePlaceholder(LocationModelPtr location, QWidget* parent)
      : QWidget(parent), location(std::move(location)) {
    setFixedHeight(LocationResultsView::kPlaceholderHeight);
    // Empty for now; buildTile later adds the tile to this layout.
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
  }
  LocationModelPtr location;
  // Set once buildTile has run for this slot, so that no location gets a second tile.
  bool built = false;
};

QLabel* centredText(const QString& text, const AppTheme& theme, double size, QColor color,
                    QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  AppTheme::TextStyle style = theme.bodyMedium;
  style.size = size;
  style.color = color;
  applyTextStyle(label, style, theme.fontFamily);
  return label;
}

QColor faded(QColor color, double opacity) {
  // Scales the alpha the colour already has: 0.5 faded by 0.8 gives 0.4.
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

QWidget* dividerLine(const AppTheme& theme, QWidget* parent, int width = 0) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // With a width of 0 the line is left to stretch with its layout.
  if (width) line->setFixedWidth(width);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, theme.divider);
  line->setPalette(palette);
  return line;
}

}  // namespace

// `settings` is kept by reference and must outlive the view. The m_expanded map is created once
// and shared with the tiles, so what it holds survives a rebuild, which destroys the tiles
// themselves.
LocationResultsView::LocationResultsView(meridale::Box& settings, QWidget* parent)
    : QScrollArea(parent),
      m_settings(settings),
      m_expanded(std::make_shared<std::map<std::int64_t, bool>>()) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Its tiles and buttons take the focus, and scroll into view with it: the list itself would
  // be a Tab stop with nothing to name it.
  setFocusPolicy(Qt::NoFocus);
  // The page under the tiles; a scroll area paints none of its own.
  viewport()->setAutoFillBackground(true);
  QPalette palette = viewport()->palette();
  // The view's own look is not used when there is a parent: the colour scheme is taken from where
  // the view is placed.
  const QColor page = ThemeProvider::colorSchemeOf(parent ? parent : this).surface;
  palette.setColor(QPalette::Window, page);
  palette.setColor(QPalette::Base, page);
  viewport()->setPalette(palette);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
          &LocationResultsView::scheduleVisibleTiles);
  // Gives the view a page from the start, made from the default input, before the first setInput.
  rebuild();
}

QString LocationResultsView::supportAddress() {
  return deploymentSetting("MERIDALE_SUPPORT_EMAIL", MERIDALE_SUPPORT_EMAIL);
}

void LocationResultsView::setInput(Input input) {
  // Stored before the rebuild, which reads everything from m_input. The tiles take onSelect from
  // it too when they are built later.
  m_input = std::move(input);
  rebuild();
}

QStringList LocationResultsView::sections() const {
  QStringList names;
  // Stretches are layout items without a widget and are skipped, leaving the section names in page
  // order.
  for (int i = 0; i < m_column->count(); ++i)
    if (QWidget* w = m_column->itemAt(i)->widget()) names << w->objectName();
  return names;
}

// Appends a named, empty widget to the page. It needs the m_content and m_column of the current
// page, so rebuild creates those before the first section.
QWidget* LocationResultsView::section(const char* name) {
  auto* widget = new QWidget(m_content);
  widget->setObjectName(name);
  m_column->addWidget(widget);
  return widget;
}

QWidget* LocationResultsView::tileList(const char* name,
                                       const std::vector<LocationModelPtr>& locations) {
  QWidget* list = section(name);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(kSideInset, 0, kSideInset, 0);
  column->setSpacing(kTileGap);
  for (const LocationModelPtr& location : locations) {
    auto* slot = new TilePlaceholder(location, list);
    // Never taller than its tile, whatever height the page has to spare.
    slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The list holds plain QWidget pointers, which buildTile and others cast back with
    // static_cast, so nothing but a TilePlaceholder may be added. Immediate results go in before
    // online ones, as they stand on the page.
    m_placeholders.push_back(slot);
    column->addWidget(slot);
  }
  return list;
}

QWidget* LocationResultsView::contactBlock(const QString& message) {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  QWidget* block = section(kContact);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(kSideInset * 2, kSectionGap, kSideInset * 2, kSectionGap);
  column->setSpacing(8);
  const QColor onSurface = theme.colors.onSurface;
  column->addWidget(centredText(message, theme, 16, onSurface, block));
  column->addWidget(
      centredText(texts.entityUiSearchTip(), theme, 13, faded(onSurface, 0.8), block));
  // Without a support address there is nobody to write to: the invitation is left out.
  const QString address = supportAddress();
  if (address.isEmpty()) return block;
  column->addSpacing(8);
  column->addWidget(dividerLine(theme, block, 48), 0, Qt::AlignHCenter);
  column->addSpacing(8);
  column->addWidget(
      centredText(texts.entityUiContactSupportPrompt(), theme, 13, faded(onSurface, 0.6), block));
  LinkButton::Options link;
  link.label = texts.entityUiSendMessage();
  link.icon = "open_in_new";
  link.iconAtEnd = true;
  link.color = theme.colors.primary;
  // The address is captured by value because the local is gone by the time of the press. The
  // opener is looked up at the press, so the one provided above the view at that moment is used.
  link.onPressed = [this, address] {
    UrlOpener::of(this)->open(QUrl(QStringLiteral("mailto:") + address));
  };
  auto* button = new LinkButton(link, block);
  button->setObjectName("sendMessage");
  column->addWidget(button, 0, Qt::AlignHCenter);
  return block;
}

void LocationResultsView::rebuild() {
  // Only the page is replaced: the scroll area and its position stay.
  const int scrolled = verticalScrollBar()->value();
  // Cleared before the page is deleted, as the pointers refer to widgets inside it.
  m_placeholders.clear();
  // takeWidget hands the old page over to the caller, so it is deleted here with its sections and
  // m_column. At the first call it returns null, which delete accepts.
  delete takeWidget();
  m_content = new QWidget;
  // Opaque: the scroll area fills it with the page colour it inherits from the viewport.
  m_column = new QVBoxLayout(m_content);
  m_column->setContentsMargins(0, 8, 0, kSectionGap);
  m_column->setSpacing(kTileGap);

  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const QColor onSurface = theme.colors.onSurface;
  const Input& in = m_input;
  const bool noImmediate = in.immediate.empty();

  // Set by a section that centres itself with stretches of its own. The page then gets no stretch
  // at its end, which would compete for the height that the section needs.
  bool centred = false;
  if (!in.searched && noImmediate) {
    QWidget* prompt = section(kPrompt);
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(kSideInset * 2, 0, kSideInset * 2, 0);
    column->addStretch();
    column->addWidget(new KitIcon("search", kLargeIcon, faded(onSurface, 0.6), prompt), 0,
                      Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(
        centredText(texts.entityUiSearchPrompt(), theme, 16, faded(onSurface, 0.8), prompt));
    column->addStretch();
    centred = true;
  }
  // Nothing found is a finished search without results: while a request is running or after an
  // error, one of the sections below speaks instead.
  if (noImmediate && in.searched && !in.loading && !in.loadingMore && in.online.empty() &&
      !in.error) {
    QWidget* nothing = section(kNothingFound);
    auto* column = new QVBoxLayout(nothing);
    column->setContentsMargins(0, kSectionGap, 0, 0);
    column->addWidget(new KitIcon("search_off", kLargeIcon, faded(onSurface, 0.6), nothing), 0,
                      Qt::AlignHCenter);
    contactBlock(texts.entityUiNoLocationsFound());
  }
  if (!noImmediate) tileList(kImmediate, in.immediate);
  // The divider separates immediate results from what follows them, so it needs something on both
  // sides: tiles above, and a spinner, an error or online tiles below.
  if (in.searched && !noImmediate && (in.loading || !in.online.empty() || in.error)) {
    QWidget* divider = section(kDivider);
    auto* row = new QHBoxLayout(divider);
    row->setContentsMargins(kSideInset, 8, kSideInset, 8);
    row->addWidget(dividerLine(theme, divider), 1);
    row->addWidget(
        centredText(texts.entityUiMoreResults(), theme, 13, faded(onSurface, 0.7), divider));
    row->addWidget(dividerLine(theme, divider), 1);
  }
  if (in.loading) {
    QWidget* loading = section(kLoading);
    auto* column = new QVBoxLayout(loading);
    column->setContentsMargins(0, kSectionGap, 0, kSectionGap);
    column->addWidget(new Spinner(theme.colors.primary, loading), 0, Qt::AlignHCenter);
    if (in.fullSearch)
      column->addWidget(
          centredText(texts.entityUiTryingHarder(), theme, 13, faded(onSurface, 0.7), loading));
    // With no tiles above, the spinner takes the whole page and sits in the middle. Otherwise it
    // follows the immediate results at its normal height.
    if (noImmediate) {
      column->insertStretch(0);
      column->addStretch();
      centred = true;
    }
  }
  if (!in.loading && in.error) {
    QWidget* error = section(kError);
    auto* column = new QVBoxLayout(error);
    column->setContentsMargins(kSideInset * 2, kSectionGap, kSideInset * 2, kSectionGap);
    column->setSpacing(12);
    const QColor red = theme.colors.error;
    column->addWidget(new KitIcon("error_outline", kLargeIcon, red, error), 0, Qt::AlignHCenter);
    column->addWidget(centredText(*in.error, theme, 14, red, error));
    SecondaryButton::Options retry;
    retry.label = texts.entityUiRetry();
    retry.color = red;
    // The button keeps its own copy of the handler, so it does not depend on m_input staying as it
    // is. Without a handler the press does nothing.
    retry.onPressed = [onRetry = in.onRetry] {
      if (onRetry) onRetry();
    };
    auto* button = new SecondaryButton(retry, error);
    button->setObjectName("retry");
    column->addWidget(button, 0, Qt::AlignHCenter);
    if (noImmediate) {
      // Alone on the page: in the middle of the remaining height.
      column->insertStretch(0);
      column->addStretch();
      centred = true;
    }
  }
  // Loading and errors take precedence: online results still held in the input are not shown
  // beside them.
  if (!in.loading && !in.error && !in.online.empty()) {
    tileList(kOnline, in.online);
    const int count = int(in.online.size());
    if (in.loadingMore) {
      // The larger page is on its way: neither more nor the contact block yet.
      QWidget* loading = section(kLoading);
      auto* column = new QVBoxLayout(loading);
      column->addWidget(new Spinner(theme.colors.primary, loading), 0, Qt::AlignHCenter);
    } else if (in.limit < 100 && count >= in.limit) {
      // A full page suggests that there is more to fetch. With a limit of 20, 20 results bring the
      // button and 12 bring the contact block; from a limit of 100 on, the contact block appears
      // in either case.
      QWidget* more = section(kLoadMore);
      auto* column = new QVBoxLayout(more);
      column->setContentsMargins(kSideInset, kSectionGap, kSideInset, kSectionGap);
      column->setSpacing(12);
      column->addWidget(
          centredText(texts.entityUiMoreResultsPrompt(), theme, 14, faded(onSurface, 0.8), more));
      SecondaryButton::Options load;
      load.label = texts.entityUiLoadMore();
      load.onPressed = [onLoadMore = in.onLoadMore] {
        if (onLoadMore) onLoadMore();
      };
      auto* button = new SecondaryButton(load, more);
      button->setObjectName("loadMore");
      column->addWidget(button, 0, Qt::AlignHCenter);
    } else {
      contactBlock(texts.entityUiNeedMoreResults());
    }
  }
  // Takes up the spare height at the bottom, so that the sections stay together at the top of a
  // short page.
  if (!centred) m_column->addStretch();

  setWidget(m_content);
  // Set after the new page is in place, since the scroll bar limits the value to its current
  // range. A shorter page therefore ends up at its own end.
  verticalScrollBar()->setValue(scrolled);
  // Needed even if the scroll position has not changed, because then no valueChanged arrives and
  // the new placeholders would stay empty.
  scheduleVisibleTiles();
}

void LocationResultsView::scheduleVisibleTiles() {
  // Many triggers in one turn of the event loop, such as a run of scroll steps, lead to a single
  // pass.
  if (m_scheduled) return;
  m_scheduled = true;
  // After layout, so that placeholders have their places.
  QTimer::singleShot(0, this, [this] {
    // Reset before building, so that a scroll caused by the new tiles can schedule another pass.
    m_scheduled = false;
    buildVisibleTiles();
  });
}

void LocationResultsView::buildTile(QWidget* placeholder) {
  auto* slot = static_cast<TilePlaceholder*>(placeholder);
  // Marked first, so a location for which no tile is made is not tried again; its slot keeps the
  // placeholder height.
  slot->built = true;
  QWidget* tile = buildLocationTile(m_settings, slot->location, m_input.onSelect, m_expanded, slot);
  if (!tile) return;
  // Undoes the fixed height from the constructor and lets the tile decide. The Maximum size policy
  // set in tileList still keeps the slot from growing beyond it.
  slot->setMinimumHeight(0);
  slot->setMaximumHeight(QWIDGETSIZE_MAX);
  slot->layout()->addWidget(tile);
  // A child added to a parent that is already visible stays hidden until it is shown.
  tile->show();
  // Made as it scrolls into view, after what stands below it: in the Tab order at its place.
  followInFocusChain(slot, tile);
}

void LocationResultsView::buildVisibleTiles() {
  if (!m_content) return;
  // Carries out any pending layout now, as the positions read below would otherwise be out of
  // date.
  m_content->layout()->activate();
  // The viewport extended by one placeholder height above and below, so that a tile is ready
  // shortly before it scrolls in.
  const QRect seen = viewport()->rect().adjusted(0, -kPlaceholderHeight, 0, kPlaceholderHeight);
  for (QWidget* placeholder : m_placeholders) {
    auto* slot = static_cast<TilePlaceholder*>(placeholder);
    if (slot->built) continue;
    // Mapped to viewport coordinates, which already include the scroll position, so a slot
    // scrolled off the top has a negative y.
    const QRect at(slot->mapTo(viewport(), QPoint(0, 0)), slot->size());
    if (at.intersects(seen)) buildTile(slot);
  }
}

// Fills the remaining slots wherever they stand; those already built are skipped, so it may be
// called repeatedly.
void LocationResultsView::buildAllTiles() {
  for (QWidget* placeholder : m_placeholders)
    if (!static_cast<TilePlaceholder*>(placeholder)->built) buildTile(placeholder);
}

// An unbuilt placeholder holds nothing that can take the focus, so Tab would jump past it. The
// slot holding the focus is looked up, and its neighbour in the direction of travel is built
// before Qt chooses the next widget.
bool LocationResultsView::focusNextPrevChild(bool next) {
  QWidget* focus = focusWidget();
  const auto at = std::ranges::find_if(m_placeholders, [focus](QWidget* placeholder) {
    return focus && placeholder->isAncestorOf(focus);
  });
  if (at != m_placeholders.end()) {
    // The index is signed, so going back from the first slot gives -1 and fails the range check.
    // Past either end, or with the focus outside the tiles, nothing is built.
    const auto index = std::distance(m_placeholders.begin(), at) + (next ? 1 : -1);
    if (index >= 0 && index < std::ssize(m_placeholders)) {
      auto* slot = static_cast<TilePlaceholder*>(m_placeholders[size_t(index)]);
      if (!slot->built) buildTile(slot);
    }
  }
  return QScrollArea::focusNextPrevChild(next);
}

void LocationResultsView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // A taller viewport can uncover placeholders without moving the scroll bar.
  scheduleVisibleTiles();
}

void LocationResultsView::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  // Being shown gives the page its real size, so the slots in view are worked out again.
  scheduleVisibleTiles();
}

}  // namespace meridale
