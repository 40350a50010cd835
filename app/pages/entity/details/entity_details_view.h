#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/ui/entity_card/entity_card.h"
#include "packages/core/entity.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace meridale {

class CustomScaffold;
class EntityActionButton;
class EntityDetailsCoordinatesTile;
class EntityDetailsPage;
class Sky;
class TimeControlOverlay;
class TimeControlsStore;
class WidgetObserver;

/// The fading strip under the details page's sky: the sky's bottom colour, opaque at the top
/// and transparent at the bottom.
class SkyFadeStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 100;

  explicit SkyFadeStrip(QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QColor color() const { return m_color; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_color;
};

/// The shown entity of the details page: the sky band and its fading strip behind a
/// transparent page frame that holds the entity's card, the information box, the actions and,
/// for another entity, the time panel over the user's own card pinned to the bottom. Follows
/// the page's time controls store: a custom moment moves the sky and the tiles with it.
class EntityDetailsView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCardHeight = 130;
  static constexpr int kAppBarRowHeight = 40;
  static constexpr int kSkyMinHeight = 200;
  static constexpr int kSpacerMinHeight = 180;
  static constexpr double kRadius = 16;

  EntityDetailsView(EntityDetailsPage& page, TimeControlsStore& store, QWidget* parent = nullptr);

  /// Takes the page's entity, account and minute again.
  void refresh();

  /// The instant the view shows: the custom moment, else the page's minute.
  std::int64_t shownMs() const;
  /// The height of the sky band: the title strip, the app bar row and the card.
  static int skyBandHeight();

  Sky* sky() const { return m_sky; }
  SkyFadeStrip* fadeStrip() const { return m_fade; }
  CustomScaffold* scaffold() const { return m_scaffold; }
  EntityCard* card() const { return m_card; }
  QScrollArea* scrollArea() const { return m_scroll; }
  /// The information box; it is made anew by every refresh.
  QWidget* infoBox() const { return m_infoBox; }
  EntityDetailsCoordinatesTile* coordinatesTile() const { return m_coordinates; }
  /// The action rows by name: "share", "edit" and "delete"; null when not offered.
  EntityActionButton* action(const char* name) const;
  /// Null for the user's own entity.
  QWidget* bottomPanel() const { return m_bottom; }
  TimeControlOverlay* overlay() const { return m_overlay; }
  EntityCard* myCard() const { return m_myCard; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildBody();
  QWidget* buildActions();
  void rebuildInfoBox();
  void refreshMoment();
  void refreshCards();
  EntityCardParams myCardParams();
  void placeBottom();

  EntityDetailsPage& m_page;
  TimeControlsStore& m_store;
  Sky* m_sky = nullptr;
  SkyFadeStrip* m_fade = nullptr;
  CustomScaffold* m_scaffold = nullptr;
  QWidget* m_body = nullptr;
  EntityCard* m_card = nullptr;
  QScrollArea* m_scroll = nullptr;
  QVBoxLayout* m_scrollColumn = nullptr;
  QPointer<QWidget> m_infoBox;
  EntityDetailsCoordinatesTile* m_coordinates = nullptr;
  std::optional<Entity> m_coordinatesOf;
  QWidget* m_actions = nullptr;
  QWidget* m_bottom = nullptr;
  TimeControlOverlay* m_overlay = nullptr;
  EntityCard* m_myCard = nullptr;
  WidgetObserver* m_observer = nullptr;
  QString m_title;
};

}  // namespace meridale
