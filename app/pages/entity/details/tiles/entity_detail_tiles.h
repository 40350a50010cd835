#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <optional>

#include "packages/core/entity.h"
#include "packages/core/insertion_ordered.h"
#include "platform/box_store/box.h"

namespace meridale {

class AppLocalizations;
struct ColorScheme;
class ElidingLabel;
class EntityInfoTile;
class LocationModel;
class SettingsBox;

/// The avatar (radius 20) and name of an entity: its colour at 75 % (white without a known
/// colour key), its picture when it has one, and its icon in front.
class EntityDetailsNameTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kAvatarRadius = 20;

  explicit EntityDetailsNameTile(const Entity& entity, QWidget* parent = nullptr);

  /// The shown name: the display name, else the location's.
  QString nameText() const;
  /// The avatar's glyph, none for an icon key this build lacks.
  const std::optional<QString>& glyph() const { return m_glyph; }
  /// The avatar's colour before its opacity, and its icon's.
  QColor avatarColor() const { return m_color; }
  QColor iconColor() const { return m_iconColor; }

 private:
  class Avatar;
  std::optional<QString> m_glyph;
  QColor m_color;
  QColor m_iconColor;
  ElidingLabel* m_name;
};

/// The kind of location and its name, e.g. "City" and "Lisbon".
class EntityDetailsLocationTile : public QWidget {
  Q_OBJECT
 public:
  explicit EntityDetailsLocationTile(const Entity& entity, QWidget* parent = nullptr);

  /// The label for a location's kind, none for a kind without one.
  static std::optional<QString> getExtraLabelInfo(const AppLocalizations& texts,
                                                  const LocationModel& location);

  EntityInfoTile* row() const { return m_row; }

 private:
  EntityInfoTile* m_row;
};

/// The coordinates of the entity's location, or an add action (when editable) or "Not set".
/// Unless read-only, a tap opens the coordinates dialog in a bottom sheet.
class EntityDetailsCoordinatesTile : public QWidget {
  Q_OBJECT
 public:
  EntityDetailsCoordinatesTile(const Entity& entity, bool readOnly, Box& settings,
                               QWidget* parent = nullptr);

  /// Opens the coordinates dialog for the entity; completes when the sheet closes.
  QCoro::Task<> onSubmit();

  EntityInfoTile* row() const { return m_row; }
  /// What the value shows: "lat, lon", the add action's text or "Not set".
  QString valueText() const { return m_valueText; }
  bool isReadOnly() const { return m_readOnly; }

 private:
  Entity m_entity;
  bool m_readOnly;
  Box* m_settings;
  EntityInfoTile* m_row;
  QString m_valueText;
};

/// How far the entity's clock is from the user's at `nowMs` (ms since the epoch), green when
/// ahead and red when behind.
class EntityDetailsTimeDiffTile : public QWidget {
  Q_OBJECT
 public:
  EntityDetailsTimeDiffTile(ZonePtr myLocation, const Entity& entity, const SettingsBox& settings,
                            std::int64_t nowMs, QWidget* parent = nullptr);

  EntityInfoTile* row() const { return m_row; }

 private:
  EntityInfoTile* m_row;
};

/// The entity's tags: a count and one small label per tag.
class EntityDetailsTagsTile : public QWidget {
  Q_OBJECT
 public:
  EntityDetailsTagsTile(const TextSet& tags, const SettingsBox& settings,
                        QWidget* parent = nullptr);

  QString summaryText() const;
  /// The tag labels' texts, in order.
  QStringList labelTexts() const;

 private:
  QWidget* m_summary;
  QList<QWidget*> m_labels;
};

/// Green when ahead, red when behind (both darker on light surfaces), the row's own faint
/// on-surface colour at zero.
QColor timeDifferenceColor(std::chrono::seconds difference, const ColorScheme& colors);

}  // namespace meridale
