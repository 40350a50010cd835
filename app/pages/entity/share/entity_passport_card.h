#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/pages/entity/share/share_environment.h"
#include "app/ui/slider/sunlight_slider_renderer.h"
#include "packages/core/entity.h"

namespace meridale {

class EntityCard;
class EntityPassportEventTile;
class Sky;
class TimeControlsStore;

/// How a passport card of one entity is drawn.
struct EntityPassportCardParams {
  /// Adds the midnight and sun-event rows and the branding row.
  bool showDetails = false;
  /// A rounded superellipse of radius 20; square corners otherwise.
  bool rounded = false;
  std::optional<VisualDensity> visualDensity{};
  /// Height of the inner entity card; none is 130.
  std::optional<double> height{};
  /// The inner card takes no input.
  bool readOnly = true;
  /// The store whose moment the card shows; none makes one of its own for the signed-in
  /// user, with no custom moment (as off screen, where nothing is provided above the card).
  TimeControlsStore* store = nullptr;
};

/// One entity on the sky of its moment: its entity card and, with details, the rows of
/// midnight, sunrise, solar noon and sunset with the times since and until each, and the
/// branding row. The event rows are always relative to the present.
class EntityPassportCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 20;
  static constexpr double kDefaultHeight = 130;

  EntityPassportCard(Entity entity, EntityPassportCardParams params,
                     const ShareEnvironment& environment, QWidget* parent = nullptr);
  ~EntityPassportCard() override;

  TimeControlsStore& store() const { return *m_store; }
  EntityCard* entityCard() const { return m_entityCard; }
  Sky* sky() const { return m_sky; }
  /// The event rows in order (midnight, then sunrise, noon and sunset when known).
  QList<EntityPassportEventTile*> eventTiles() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshSky();
  void clip();

  Entity m_entity;
  EntityPassportCardParams m_params;
  QPointer<TimeControlsStore> m_store;
  Sky* m_sky = nullptr;
  EntityCard* m_entityCard = nullptr;
};

}  // namespace meridale
