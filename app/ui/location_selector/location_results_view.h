#pragma once

#include <QScrollArea>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "packages/core/location_model.h"

class QVBoxLayout;

namespace meridale {

class Box;

/// The search's results as sections: the prompt, nothing found, the local list, the online
/// list with load-more or the contact block, loading and error. Tiles are made as they scroll
/// into view, behind placeholders of a fixed height.
class LocationResultsView : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kPlaceholderHeight = 88;

  struct Input {
    std::vector<LocationModelPtr> immediate;
    std::vector<LocationModelPtr> online;
    bool searched = false;
    /// Loading with nothing to show yet.
    bool loading = false;
    /// Loading a larger page while the earlier one stays.
    bool loadingMore = false;
    bool fullSearch = false;
    std::optional<QString> error;
    int limit = 20;
    std::function<void(LocationModelPtr)> onSelect;
    std::function<void()> onRetry;
    std::function<void()> onLoadMore;
  };

  /// The sections' object names, for tests and screen readers alike.
  static constexpr const char* kPrompt = "prompt";
  static constexpr const char* kNothingFound = "nothingFound";
  static constexpr const char* kImmediate = "immediateList";
  static constexpr const char* kDivider = "moreResultsDivider";
  static constexpr const char* kLoading = "loadingSection";
  static constexpr const char* kError = "errorSection";
  static constexpr const char* kOnline = "onlineList";
  static constexpr const char* kLoadMore = "loadMoreBlock";
  static constexpr const char* kContact = "contactBlock";

  explicit LocationResultsView(meridale::Box& settings, QWidget* parent = nullptr);

  void setInput(Input input);
  const Input& input() const { return m_input; }

  /// The shown sections' object names, top to bottom.
  QStringList sections() const;
  /// Makes the tiles of every placeholder now, as if all were scrolled into view.
  void buildAllTiles();

  /// The address a new mail to support goes to; a build setting.
  static QString supportAddress();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Builds the tile Tab goes to next, so that Tab never passes a result not yet built.
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  QWidget* section(const char* name);
  QWidget* tileList(const char* name, const std::vector<LocationModelPtr>& locations);
  QWidget* contactBlock(const QString& message);
  void buildTile(QWidget* placeholder);
  void buildVisibleTiles();
  void scheduleVisibleTiles();

  meridale::Box& m_settings;
  Input m_input;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_column = nullptr;
  // The tile slots of the current page, in order; each makes its tile once.
  std::vector<QWidget*> m_placeholders;
  std::shared_ptr<std::map<std::int64_t, bool>> m_expanded;
  bool m_scheduled = false;
};

}  // namespace meridale
