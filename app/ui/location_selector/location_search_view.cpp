/*
 * Drives the location search screen, from text in the field to a picked location. An edit resets
 * the page limit and goes to the state, which computes local matches at once and starts the online
 * load after the debounce. The view then packs local matches, online results, flags and callbacks
 * into one input for the results widget, both when the operation state notifies and when the state
 * calls it directly. The state belongs to the view but runs coroutines that can resume after both
 * are gone, so fetch checks a guarded pointer after each await before touching either.
 */
#include "app/ui/location_selector/location_search_view.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/kit/field_names.h"
#include "app/ui/location_selector/local_location_search.h"
#include "app/ui/location_selector/location_field_style.h"
#include "app/ui/location_selector/location_results_view.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr const char* kLiteFailed = "Failed to search for locations online (self-hosted full).";
constexpr const char* kSearchFailed = "Failed to search for locations online.";
constexpr int kHeaderInset = 8;
constexpr int kSearchFieldHeight = 40;

// Both limits are inclusive: 90, 180 passes and 90.5, 0 does not. A NaN fails the comparison and
// is refused too.
bool validCoordinates(double latitude, double longitude) {
  return std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

}  // namespace

LocationSearchViewState::LocationSearchViewState(LocationSearchView& view,
                                                 LocationSearchBackend backend,
                                                 std::chrono::milliseconds debounce)
    : m_view(view), m_backend(std::move(backend)), m_debouncer(debounce) {
  // In this constructor's body virtual calls already reach this class's overrides, such as
  // loadOnInit; from the base's constructor they would not.
  initState();
}

// Skips the debounce and leaves m_fullSearch alone, so the first load can still try the lite data.
// The text is kept as given, neither trimmed nor lowercased.
void LocationSearchViewState::start(const QString& text) {
  m_query = text;
  m_immediate = computeImmediateResults(text);
  startDetached(load(true));
}

void LocationSearchViewState::search(const QString& typed) {
  const QString text = typed.trimmed().toLower();
  if (text.isEmpty()) {
    m_immediate.clear();
    // Without this, a search still waiting out its debounce would start after the field was
    // emptied.
    m_debouncer.cancel();
    // A load that ends at once supersedes the running one, whose answer is then dropped.
    m_dropping = true;
    startDetached(load(false));
    m_dropping = false;
    setIdle();
    // The local matches are not part of the operation state, so the view is told directly that
    // they are gone.
    m_view.rebuildResults();
    return;
  }
  m_query = text;
  m_immediate = computeImmediateResults(text);
  // Typed text goes straight to the full data. Nothing sets the flag back, so later loads, larger
  // pages included, skip lite as well.
  m_fullSearch = true;
  m_view.rebuildResults();
  startDetached(m_debouncer.run([this]() -> QCoro::Task<> { co_await load(false); }));
}

void LocationSearchViewState::loadMore() {
  // From 20 the limit grows to 40, 60, 80 and 100, then stays at 100 however often this is called.
  m_limit = std::min(m_limit + kLimitStep, kMaxLimit);
  startDetached(load(true));
}

// The mode matters only for text; coordinates make the same call in lite and full. Trimming is
// needed for the text from start, which is stored untrimmed.
QCoro::Task<PlaceSearchResult> LocationSearchViewState::ask(QString query, bool coordinates,
                                                            double first, double second,
                                                            SearchSourceMode mode) {
  if (coordinates) return m_backend.searchByCoordinates(m_limit, first, second);
  return m_backend.search(query.trimmed(), m_limit, mode);
}

QCoro::Task<LocationList> LocationSearchViewState::fetch(std::shared_ptr<MessageCell>) {
  // Must come before the query check: emptying the field before any search has run leaves m_query
  // unset, and that must not throw.
  if (m_dropping) co_return LocationList{};
  if (!m_query) throw std::invalid_argument("Query cannot be null on fetch.");
  const QString query = *m_query;
  // Logged ahead of the checks below, so a two-letter query that never goes online is logged too.
  // An empty logSearch is simply skipped.
  if (m_backend.logSearch) m_backend.logSearch(query);
  const std::vector<double> numbers = extractCoordinates(query);
  const bool coordinates = numbers.size() >= 2;
  if (query.size() < 3) co_return LocationList{};
  // Offsets are answered locally; a hyphen alone (Baden-Baden) still goes online.
  if (!coordinates && isUtcOffsetText(query)) co_return LocationList{};
  // The first number is taken as latitude, the second as longitude, and further ones are ignored.
  // A pair out of range, such as 95 and 10, gives an empty list, not an error.
  const double first = coordinates ? numbers[0] : 0;
  const double second = coordinates ? numbers[1] : 0;
  if (coordinates && !validCoordinates(first, second)) co_return LocationList{};

  // The view may be gone after each await: only the guard of `load` may touch it then.
  const QPointer<QWidget> view(&m_view);
  std::vector<GeoNameModel> places;
  if (!m_fullSearch) {
    const PlaceSearchResult lite =
        co_await ask(query, coordinates, first, second, SearchSourceMode::lite);
    if (!view) co_return LocationList{};
    if (lite.error) {
      // The failure is only logged, and the flag sends this request on to the full data below. The
      // view is rebuilt now so that it shows the switch before that answer arrives.
      m_fullSearch = true;
      m_view.rebuildResults();
      VellLogger::error<LocationSearchView>(kLiteFailed,
                                            {.error = LogError(std::string(toName(*lite.error)))});
    } else {
      places = lite.places;
    }
  }
  // An empty lite answer also falls through to the full data, but leaves the flag unset, so the
  // next load may try lite again.
  if (m_fullSearch || places.empty()) {
    const PlaceSearchResult full =
        co_await ask(query, coordinates, first, second, SearchSourceMode::full);
    if (!view) co_return LocationList{};
    if (full.error) {
      VellLogger::error<LocationSearchView>(kSearchFailed,
                                            {.error = LogError(std::string(toName(*full.error)))});
      // Only a failed full search leaves as an exception, carrying the localized text meant for
      // the user; the error's name goes to the log.
      throw LocationSearchFailed(
          AppLocalizations::of(&m_view).entityUiSearchFailed().toStdString());
    }
    places = full.places;
  }
  // A failure while copying or ranking the places is logged and ends as an empty list, so the user
  // sees no error for it.
  try {
    LocationList found;
    found.reserve(places.size());
    for (GeoNameModel& place : places) found.push_back(std::make_shared<GeoNameModel>(place));
    sortBySimilarity(query, found);
    co_return found;
  } catch (const std::exception& e) {
    VellLogger::error<LocationSearchView>(kSearchFailed, {.error = LogError(e)});
    co_return LocationList{};
  }
}

LocationSearchView::LocationSearchView(Box& settings, Params params, Options options,
                                       QWidget* parent)
    : QWidget(parent), m_settings(settings), m_params(std::move(params)) {
  LocationSearchBackend backend = std::move(options.backend);
  if (!backend.search || !backend.searchByCoordinates) {
    LocationSearchBackend services = LocationSearchBackend::fromServices();
    if (!backend.search) backend.search = services.search;
    if (!backend.searchByCoordinates) backend.searchByCoordinates = services.searchByCoordinates;
    if (!backend.logSearch) backend.logSearch = services.logSearch;
  }
  m_state = std::make_unique<LocationSearchViewState>(*this, std::move(backend), options.debounce);
  m_state->setSelectedLocation(m_params.initialLocation);

  setAutoFillBackground(true);
  const AppTheme& theme = ThemeProvider::themeOf(parent ? parent : this);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, theme.colors.surface);
  setPalette(palette);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The title strip of a page keeps the field clear of the window's top edge.
  column->addWidget(new TitleStrip({}, this));
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(kHeaderInset, kHeaderInset, kHeaderInset * 2, kHeaderInset);
  row->setSpacing(kHeaderInset);
  m_back = new VellBackButton({.onPressed = [this] { goBack(); }}, header);
  row->addWidget(m_back);
  m_field = new QLineEdit(header);
  m_field->setObjectName("CitySelectorField Focus Node");
  m_field->setPlaceholderText(AppLocalizations::of(this).entityUiSearch());
  m_field->setClearButtonEnabled(true);
  m_field->setMaxLength(kMaxQueryLength);
  nameFieldByHint(m_field);
  nameClearButton(m_field, AppLocalizations::of(this).entityUiClearSearch());
  m_field->setMinimumHeight(kSearchFieldHeight);
  applyLocationFieldStyle(m_field, theme, 8);
  row->addWidget(m_field, 1);
  column->addWidget(header);

  // Has to exist before start below, since a running load may call rebuildResults, which uses this
  // pointer unchecked.
  m_results = new LocationResultsView(settings, this);
  column->addWidget(m_results, 1);

  const QString text = m_params.initialQuery
                           ? *m_params.initialQuery
                           : getSearchTextForLocation(m_params.initialLocation.get());
  // Set before the edit signal is connected; otherwise the starting text would count as typed,
  // wait for the debounce and skip the lite data.
  m_field->setText(text);
  if (m_params.initialQuery || m_params.initialLocation) m_state->start(text);
  // The clear button empties the field through a plain edit; every edit searches anew.
  connect(m_field, &QLineEdit::textChanged, this, &LocationSearchView::onTextEdited);
  m_stateWatch = m_state->operationNotifier().addNotifier([this] { rebuildResults(); });
  // start may have changed the state before the notifier was added, so the first picture is drawn
  // by hand.
  rebuildResults();
}

// Runs while the view's members and child widgets still exist; they are destroyed only after this
// body.
LocationSearchView::~LocationSearchView() { m_state->dispose(); }

void LocationSearchView::onTextEdited(const QString& text) {
  // New text starts again at 20 results, even if load-more had reached 60. A retry bypasses this
  // and keeps the limit reached.
  m_state->resetLimit();
  m_state->search(text);
}

void LocationSearchView::goBack() {
  if (m_params.onLocationSelected) m_params.onLocationSelected(m_state->selectedLocation());
}

// Clearing a filled field emits textChanged, which leads through onTextEdited to the blank branch
// of the search. An already empty field emits nothing.
void LocationSearchView::clearSearch() { m_field->clear(); }

void LocationSearchView::retry() { m_state->search(m_field->text()); }

void LocationSearchView::select(LocationModelPtr location) {
  // Stored before reporting, so a later goBack hands out this pick rather than the starting
  // location.
  m_state->setSelectedLocation(location);
  if (m_params.onLocationSelected) m_params.onLocationSelected(std::move(location));
}

void LocationSearchView::rebuildResults() {
  const OperationState<LocationList>& operation = m_state->operation();
  LocationResultsView::Input input;
  input.immediate = m_state->immediateResults();
  if (operation.data()) input.online = *operation.data();
  input.searched = operation.isNotIdle();
  // The two loading flags exclude each other: with no data the loading section stands alone, with
  // data the earlier results stay beside it.
  input.loading = operation.isLoading() && !operation.data();
  input.loadingMore = operation.isLoading() && operation.data();
  input.fullSearch = m_state->isFullSearch();
  // The kind check is what makes the downcast valid.
  if (operation.kind() == OperationKind::error)
    input.error = static_cast<const ErrorOperation<LocationList>&>(operation).message();
  input.limit = m_state->limit();
  input.onSelect = [this](LocationModelPtr location) { select(std::move(location)); };
  input.onRetry = [this] { retry(); };
  input.onLoadMore = [this] { m_state->loadMore(); };
  m_results->setInput(std::move(input));
}

void LocationSearchView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // After the first frame, and only while the view is still there. Its container may hide it
  // and show it again while it grows in, which moves the focus away: every show asks again.
  QTimer::singleShot(0, this, [this, self = QPointer<LocationSearchView>(this)] {
    // If the view was hidden again before the timer fired, the focus stays where it is.
    if (self && m_field->isVisible()) m_field->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace meridale
