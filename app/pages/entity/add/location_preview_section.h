#pragma once

#include <QWidget>
#include <optional>

#include "packages/core/entity.h"
#include "packages/core/location_model.h"

namespace meridale {

class AppManager;
class Box;
class EntityCard;

/// The picked place on the add page's first page, shown as if it were already an entity: a
/// full card on the screen's shared time controls. The preview entity is never stored; it
/// takes a fresh id for each place, so nothing keyed by id mistakes it for the user's own.
class LocationPreviewSection : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open "settings" box the card reads.
  LocationPreviewSection(LocationModelPtr location, AppManager& appManager, Box& settings,
                         QWidget* parent = nullptr);

  /// Shows another place: a new preview entity at once.
  void setLocation(LocationModelPtr location);
  const LocationModelPtr& location() const { return m_location; }

  /// The entity the card shows; none without a loaded account.
  const std::optional<Entity>& previewEntity() const { return m_entity; }
  /// Null without a loaded account.
  EntityCard* card() const { return m_card; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  LocationModelPtr m_location;
  AppManager& m_appManager;
  Box& m_settings;
  std::optional<Entity> m_entity;
  EntityCard* m_card = nullptr;
};

}  // namespace meridale
