#pragma once

#include <QMargins>
#include <QWidget>
#include <string>
#include <vector>

namespace meridale {

class Box;
class FullBulkTagEntityCard;
class HomeStore;
class WidgetObserver;

/// How the home screen places the tag group card.
struct BulkTagEntityCardOptions {
  /// The selected tags in selection order.
  std::vector<std::string> tags;
  QMargins margin;
  double borderRadius = 0;
};

/// The home screen's tag group card: the group of the store's listed entities that carry any of
/// the tags, rebuilt whenever the store's entities, account or user change. A tap on its header
/// clears the store's tag filter.
class BulkTagEntityCard : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open "settings" box.
  BulkTagEntityCard(HomeStore& store, Box& settings, BulkTagEntityCardOptions options,
                    QWidget* parent = nullptr);
  ~BulkTagEntityCard() override;

  void setOptions(BulkTagEntityCardOptions options);
  /// The card; null while the store has no user.
  FullBulkTagEntityCard* card() const { return m_card; }

 private:
  void rebuild();

  HomeStore& m_store;
  Box& m_box;
  BulkTagEntityCardOptions m_options;
  FullBulkTagEntityCard* m_card = nullptr;
  WidgetObserver* m_observer = nullptr;
};

}  // namespace meridale
