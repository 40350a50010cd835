/*
 * Supplies the detail tile tests with locations, entities wrapped round them, and a fixture that
 * loads the zone database once per suite. A test makes a location first, passes it to entityAt and
 * hands the entity to a tile. The settings and theme come from the base fixture, so stored values
 * and colours are shared between the helpers here and the tiles under test.
 */
#pragma once

#include <QFrame>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/tests/page_fixture.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/core/entity.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/role.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/zones/zone_database.h"

// Entities and a settings box for the detail tiles and the coordinates dialog.
namespace meridale::details_test {

// 2026-01-15 12:00 UTC.
inline constexpr std::int64_t kMidJanuary = 1768478400000;

inline LocationModelPtr place(const std::string& name, const std::string& zone,
                              std::optional<double> latitude, std::optional<double> longitude) {
  return std::make_shared<GeoNameModel>(1, name, "Somewhere", "XX", zone, latitude, longitude);
}

// Minutes are signed, east of UTC positive: "EST" goes with -300 and "UTC+05:30" with 330. One
// figure fills both the abbreviation record and the model, so the two cannot disagree.
inline LocationModelPtr offsetNamed(const std::string& abbr, int minutes) {
  return std::make_shared<TimezoneOffsetModel>(AbbrUTCOffset{abbr, abbr, abbr, minutes}, minutes);
}

inline Entity entityAt(LocationModelPtr where, std::optional<std::string> name = "Ana",
                       std::optional<std::string> colorKey = std::nullopt) {
  return Entity("e1", "u1", {{"u1", Role::admin}}, std::move(where),
                {.name = std::move(name), .colorKey = std::move(colorKey)});
}

struct DetailsFixture : test::PageFixture {
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  void storeReference(const QString& name) {
    test::runTask(settings.set(SettingsBox::kDetailsReferenceTimezone, name));
    // Lets work that the write queued on the event loop run before the caller builds or reads a
    // tile.
    QCoreApplication::processEvents();
  }

  // A rounded box that stacks the views with 1-pixel dividers, as the details page does.
  QWidget* infoBox(const QList<QWidget*>& rows) {
    auto* box = new QFrame;
    box->setObjectName("infoBox");
    const AppTheme& look = theme.theme();
    box->setStyleSheet(QStringLiteral("#infoBox { border: 1px solid %1; border-radius: 16px; }")
                           .arg(look.divider.name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(box);
    // Keeps the rows inside the 1-pixel border instead of painting over it.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    // A divider goes before each row but the first, so three rows get two lines and none touches
    // the border.
    bool first = true;
    for (QWidget* row : rows) {
      if (!first) {
        auto* line = new QWidget;
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, look.divider);
        line->setPalette(palette);
        column->addWidget(line);
      }
      first = false;
      column->addWidget(row);
    }
    return box;
  }
};

}  // namespace meridale::details_test
