#pragma once

#include <QPointer>
#include <QPropertyNotifier>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/ui/location_selector/location_search_backend.h"
#include "packages/core/location_model.h"
#include "packages/operations/async_operation_mixin.h"
#include "packages/tamsel/de_bouncer.h"

class QLineEdit;

namespace meridale {

class Box;
class LocationResultsView;
class LocationSearchView;
class VellBackButton;

using LocationList = std::vector<LocationModelPtr>;

/// What the search view's backend reported as a failure; its text is the one shown.
class LocationSearchFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The search view's state: the typed query, the local results shown at once and the online
/// results loaded through the operation state, newest request winning.
class LocationSearchViewState : public AsyncOperationMixin<LocationList> {
 public:
  static constexpr int kFirstLimit = 20;
  static constexpr int kLimitStep = 20;
  static constexpr int kMaxLimit = 100;

  LocationSearchViewState(LocationSearchView& view, LocationSearchBackend backend,
                          std::chrono::milliseconds debounce);

  /// Runs a search for `text` as typed: blank goes idle, anything else shows local results at
  /// once and loads online results after the debounce.
  void search(const QString& text);
  /// Asks for a larger page, keeping the results shown until it arrives.
  void loadMore();

  const std::optional<QString>& query() const { return m_query; }
  const LocationList& immediateResults() const { return m_immediate; }
  bool isFullSearch() const { return m_fullSearch; }
  int limit() const { return m_limit; }
  void resetLimit() { m_limit = kFirstLimit; }
  LocationModelPtr selectedLocation() const { return m_selected; }
  void setSelectedLocation(LocationModelPtr location) { m_selected = std::move(location); }

  /// Starts from the view's starting text, with the lite data set tried first.
  void start(const QString& text);

 protected:
  QCoro::Task<LocationList> fetch(std::shared_ptr<MessageCell> cell) override;
  bool loadOnInit() const override { return false; }

 private:
  QCoro::Task<PlaceSearchResult> ask(QString query, bool coordinates, double first, double second,
                                     SearchSourceMode mode);

  LocationSearchView& m_view;
  LocationSearchBackend m_backend;
  DeBouncer m_debouncer;
  LocationModelPtr m_selected;
  std::optional<QString> m_query;
  LocationList m_immediate;
  bool m_fullSearch = false;
  bool m_dropping = false;
  int m_limit = kFirstLimit;
};

/// How a search view reaches the outside and how long it waits after a keystroke.
struct LocationSearchOptions {
  /// Empty members take the app's services.
  LocationSearchBackend backend;
  std::chrono::milliseconds debounce{200};
};

/// The full-window screen in which the user finds a location: a search field with back and
/// clear, over the local results and the online place results. It never closes itself.
class LocationSearchView : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    LocationModelPtr initialLocation;
    /// Gets the picked location, or on back the last pick, else the starting one, else null.
    std::function<void(LocationModelPtr)> onLocationSelected;
    std::optional<QString> initialQuery;
  };
  using Options = LocationSearchOptions;

  /// The longest text the search field takes, in characters: far past any place name or pair
  /// of coordinates, short enough that a huge paste costs nothing while it stays.
  static constexpr int kMaxQueryLength = 200;

  /// `settings` is the open "settings" box the tiles' clocks read.
  LocationSearchView(Box& settings, Params params, Options options = {}, QWidget* parent = nullptr);
  ~LocationSearchView() override;

  QLineEdit* searchField() const { return m_field; }
  VellBackButton* backButton() const { return m_back; }
  LocationResultsView* resultsView() const { return m_results; }
  LocationSearchViewState& state() { return *m_state; }

  /// The search field's back action: reports the selected location.
  void goBack();
  /// Empties the field and returns to the prompt.
  void clearSearch();
  /// Searches again with the field's text.
  void retry();
  void select(LocationModelPtr location);

  /// Builds the results anew from the state; the state calls it after each change.
  void rebuildResults();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void onTextEdited(const QString& text);

  Box& m_settings;
  Params m_params;
  QLineEdit* m_field = nullptr;
  VellBackButton* m_back = nullptr;
  LocationResultsView* m_results = nullptr;
  std::unique_ptr<LocationSearchViewState> m_state;
  QPropertyNotifier m_stateWatch;
};

}  // namespace meridale
