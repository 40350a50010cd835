#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/ui/elements/vell_well.h"
#include "packages/core/abbr_group_model.h"
#include "packages/core/country_model.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/location_model.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/tamsel_ui/animated_value.h"

class QLabel;

namespace meridale {

class Box;
class ClockWidget;
class KitIcon;
class Sky;

using SelectLocation = std::function<void(LocationModelPtr)>;

/// A small label with an optional icon in front, on a rounded, faintly tinted background.
class Chip : public QWidget {
  Q_OBJECT
 public:
  Chip(const QString& text, const QString& glyph = {}, QWidget* parent = nullptr);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* m_label;
};

/// Lays `content` over the location's sky (or a plain colour), clipped to a rounded
/// superellipse.
class SearchItemBackground : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QMargins padding;
    /// Replaces the sky when given.
    std::optional<QColor> color;
    double minGradientHeight = 120;
    double radius = 16;
  };

  SearchItemBackground(LocationModelPtr location, QWidget* content, Options options,
                       QWidget* parent = nullptr);
  Sky* sky() const { return m_sky; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Options m_options;
  Sky* m_sky = nullptr;
};

/// What a result tile shows beside its clock.
struct TileText {
  QString title;
  /// Shown right after the title.
  QString titleChip;
  QStringList lines;
  struct ChipText {
    QString text;
    QString glyph;
  };
  std::vector<ChipText> chips;
};

/// A result tile: a well over the location's sky whose tap selects it, the texts on the left
/// and the location's live clock and chips on the right.
class LocationTile : public VellWell {
  Q_OBJECT
 public:
  LocationTile(Box& settings, LocationModelPtr location, const TileText& text,
               SelectLocation onSelect, QWidget* parent = nullptr);
  const LocationModelPtr& location() const { return m_location; }
  QLabel* titleLabel() const { return m_title; }
  ClockWidget* clock() const { return m_clock; }
  QList<Chip*> chips() const;

 private:
  LocationModelPtr m_location;
  QLabel* m_title = nullptr;
  ClockWidget* m_clock = nullptr;
};

/// The tiles of each kind; their texts follow the kind's fields.
class GeoNameTile : public LocationTile {
  Q_OBJECT
 public:
  GeoNameTile(Box& settings, std::shared_ptr<const GeoNameModel> place, SelectLocation onSelect,
              QWidget* parent = nullptr);
};
class TimezoneTile : public LocationTile {
  Q_OBJECT
 public:
  TimezoneTile(Box& settings, std::shared_ptr<const TimezoneModel> zone, SelectLocation onSelect,
               QWidget* parent = nullptr);
};
class TimezoneOffsetTile : public LocationTile {
  Q_OBJECT
 public:
  TimezoneOffsetTile(Box& settings, std::shared_ptr<const TimezoneOffsetModel> offset,
                     SelectLocation onSelect, QWidget* parent = nullptr);
};

/// The abbreviation group's tile in a frame that marks it as the recommended choice.
class AbbrGroupTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kOutline = 2;
  static constexpr int kOutset = 3;

  AbbrGroupTile(Box& settings, std::shared_ptr<const AbbrGroupModel> group, SelectLocation onSelect,
                QWidget* parent = nullptr);
  LocationTile* tile() const { return m_tile; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  LocationTile* m_tile;
  SelectLocation m_onSelect;
};

/// One zone of a country with several: its name and clock over that zone's sky.
class CountryTimezoneItemTile : public VellWell {
  Q_OBJECT
 public:
  CountryTimezoneItemTile(Box& settings, const QString& zoneName, std::function<void()> onTap,
                          QWidget* parent = nullptr);
  const QString& zoneName() const { return m_zoneName; }

 private:
  QString m_zoneName;
};

/// The toggle's downward chevron, turned by a fraction of a full turn.
class Chevron : public QWidget {
  Q_OBJECT
 public:
  Chevron(QColor color, QWidget* parent = nullptr);
  double turn() const { return m_turn; }
  void setTurn(double turn);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_color;
  double m_turn = 0;
};

/// A country: with one zone a tile like the others, with several a header over one row per
/// zone, collapsed to three rows when there are more.
class CountryTile : public VellWell {
  Q_OBJECT
 public:
  static constexpr int kCollapsedRows = 3;
  static constexpr qint64 kExpandMs = 300;
  static constexpr qint64 kChevronMs = 200;

  /// `expanded` holds the expansion of countries by id, kept by the owner across rebuilds.
  CountryTile(Box& settings, std::shared_ptr<const CountryModel> country, SelectLocation onSelect,
              std::shared_ptr<std::map<std::int64_t, bool>> expanded, QWidget* parent = nullptr);

  bool isExpandable() const;
  bool isExpanded() const { return m_expanded; }
  void toggle();
  QList<CountryTimezoneItemTile*> rows() const;
  /// The rows a viewer can see now, from the top.
  int visibleRowCount() const;
  QLabel* toggleLabel() const { return m_toggleLabel; }
  QWidget* toggleRow() const { return m_toggleRow; }
  Chevron* chevron() const { return m_chevron; }

 protected:
  bool event(QEvent* event) override;

 private:
  void applyExpansion(double shown);

  std::shared_ptr<const CountryModel> m_country;
  std::shared_ptr<std::map<std::int64_t, bool>> m_expansions;
  bool m_expanded = true;
  QWidget* m_rowsClip = nullptr;
  QWidget* m_rows = nullptr;
  QWidget* m_toggleRow = nullptr;
  QLabel* m_toggleLabel = nullptr;
  Chevron* m_chevron = nullptr;
  std::unique_ptr<AnimatedValue<double>> m_shown;
  std::unique_ptr<AnimatedValue<double>> m_turn;
};

/// The tile of the location's kind, or null for a kind without one. `parent` gives the
/// theme and the texts.
QWidget* buildLocationTile(Box& settings, const LocationModelPtr& location,
                           const SelectLocation& onSelect,
                           const std::shared_ptr<std::map<std::int64_t, bool>>& expanded,
                           QWidget* parent);

}  // namespace meridale
