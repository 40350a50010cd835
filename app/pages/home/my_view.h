#pragma once

#include <QWidget>

namespace meridale {

class Box;
class EntityCard;
class HomeStore;
class WidgetObserver;

/// The user's own card at the bottom of the home page, resting on the bottom edge. Without a
/// signed-in user it shows nothing.
class MyView : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open "settings" box the card reads.
  MyView(HomeStore& store, Box& settings, QWidget* parent = nullptr);

  /// Null while there is no user.
  EntityCard* card() const { return m_card; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  HomeStore& m_store;
  Box& m_settings;
  EntityCard* m_card = nullptr;
  WidgetObserver* m_observer;
};

}  // namespace meridale
