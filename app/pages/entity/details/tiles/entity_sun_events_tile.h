#pragma once

#include <QStringList>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/ui/theme/app_theme.h"
#include "packages/core/entity.h"
#include "packages/zones/zone.h"

namespace meridale {

class EntityInfoTile;
class SettingsBox;

/// The optional parts of the sun-events tile.
struct EntitySunEventsTileOptions {
  /// Makes the value of one row in place of the icon and time; may return null for the default.
  using ValueBuilder = std::function<QWidget*(QWidget* context)>;
  ValueBuilder sunriseValue{};
  ValueBuilder solarNoonValue{};
  ValueBuilder sunsetValue{};
  /// Rows 42 high; else as high as their content.
  bool fixedHeight = true;
  /// The labels' style; none takes the theme's body style in the on-surface colour.
  std::optional<AppTheme::TextStyle> labelStyle{};
  int dividerHeight = 1;
};

/// Sunrise, high noon and sunset of today in the entity's zone, each with its picture. The
/// entity's location must have all three events.
class EntitySunEventsTile : public QWidget {
  Q_OBJECT
 public:
  EntitySunEventsTile(const Entity& entity, const SettingsBox& settings, std::int64_t nowMs,
                      EntitySunEventsTileOptions options = {}, QWidget* parent = nullptr);

  /// The event `sinceMidnight` after the start of `nowMs`'s local day in `zone`, built as wall
  /// clock fields so a daylight-saving change earlier that day does not shift it; a time in a
  /// gap reads forward.
  static ZonedTime eventTime(const Zone& zone, std::int64_t nowMs,
                             std::chrono::seconds sinceMidnight);

  /// The three rows, top to bottom.
  const QList<EntityInfoTile*>& rows() const { return m_rows; }
  /// The time texts of the default values, top to bottom (empty for a built value).
  const QStringList& timeTexts() const { return m_times; }

 private:
  QList<EntityInfoTile*> m_rows;
  QStringList m_times;
};

/// A picture of the project's vectors ("sunrise", "sun", "sunset"), `height` pixels high,
/// tinted in one colour.
class SunEventIcon : public QWidget {
  Q_OBJECT
 public:
  SunEventIcon(const QString& name, double height, QColor color, QWidget* parent = nullptr);

  const QString& name() const { return m_name; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_name;
  double m_height;
  QColor m_color;
};

}  // namespace meridale
