#pragma once

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <cstdint>

#include "app/settings_boxes/settings_box.h"
#include "packages/core/entity.h"
#include "packages/zones/zone.h"

namespace meridale {

class CustomDropdownButton;
class CustomDropdownMenuItem;
class EntityInfoTile;

/// How far the entity's clock is from a reference zone the user picks ("UTC" or any zone of
/// the database). The reference is the "details_reference_timezone" setting, shared by every
/// tile; a change from any of them rebuilds them all.
class EntityDetailsOffsetTile : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open "settings" box; `nowMs` the page's present (ms since the epoch).
  EntityDetailsOffsetTile(Entity entity, Box& settings, std::int64_t nowMs,
                          QWidget* parent = nullptr);
  ~EntityDetailsOffsetTile() override;

  /// "UTC", then every other zone name of the database in plain order; built once.
  static const QStringList& referenceTimezones();
  /// Whether a zone name matches a search text: a blank text matches all; else the lower-case
  /// name, as it stands or with its "_" as blanks, contains the trimmed lower-case text.
  static bool matchReferenceTimezone(const QString& zoneName, const QString& search);
  /// The same match over the zone names lowered once: each keystroke of the menu's search
  /// tests every row, so the query is lowered once per text and the names never again.
  class ZoneSearch {
   public:
    bool matches(const QString& zoneName, const QString& search);

   private:
    struct Forms {
      QString lower, blanked;
    };
    QHash<QString, Forms> m_index;
    QString m_search, m_query;
  };

  /// The stored reference; "UTC" when absent or not a zone of the database.
  QString referenceName() const;
  ZonePtr referenceLocation() const;
  /// The part after the last "/", with blanks for "_": "Buenos Aires".
  QString referenceDisplayName() const;
  /// Stores `zoneName` as the reference.
  void onReferenceSelected(const QString& zoneName);

  /// The page's present moved on: the value is worked out again.
  void setNow(std::int64_t nowMs);

  CustomDropdownButton* dropdown() const { return m_dropdown; }
  QLineEdit* searchController() const { return m_search; }
  QString chipText() const;
  QString valueText() const;
  QColor valueColor() const;

 private:
  static QString normalizedQuery(const QString& search);
  void rebuild();
  QWidget* buildReferenceChip();
  QWidget* buildSearchField();
  void buildReferenceDropdown(QWidget* labelRow);

  Entity m_entity;
  SettingsBox m_settings;
  std::int64_t m_nowMs;
  QPointer<QLineEdit> m_search;
  CustomDropdownButton* m_dropdown = nullptr;
  QWidget* m_chipText = nullptr;
  QWidget* m_value = nullptr;
  EntityInfoTile* m_row = nullptr;
};

}  // namespace meridale
