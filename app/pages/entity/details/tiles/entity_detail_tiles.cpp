/*
 * Builds the rows of the details page: name with avatar, location, coordinates, time difference
 * and tags. Each tile reads its entity or tag set in the constructor, resolves theme, texts and
 * number format from its parent, and lays out its finished labels. The tiles do not update those
 * values themselves, so showing new data means building new tiles. The coordinates tile alone
 * reacts to taps, opening an input sheet when it is not read-only. Tiles that show a location or a
 * zone dereference it without a check, so the caller must create them only for entities that have
 * one.
 */
#include "app/pages/entity/details/tiles/entity_detail_tiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/pages/entity/details/coordinates/coordinate_input_dialog.h"
#include "app/pages/entity/details/coordinates/coordinates_text.h"
#include "app/pages/entity/details/tiles/entity_info_tile.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/entity/entity_avatar.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/images/universal_image.h"
#include "app/ui/kit/eliding_label.h"
#include "app/ui/kit/flow_layout.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/entity_flavours.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/time_difference.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

namespace {

constexpr QRgb kAheadColor = 0xFF69F0AE;
// The same green darkened to 4.5:1 on the light surface; the pale one is for dark surfaces.
constexpr QRgb kAheadOnLightColor = 0xFF0D7D46;
constexpr QRgb kBehindColor = 0xFFFF5252;
// The same red darkened to over 5:1 on the light surface, as the cards' behind badge.
constexpr QRgb kBehindOnLightColor = 0xFFD50000;
constexpr double kFaint = 0.7;

// Keeps "not set" apart from an empty text: a missing value stays missing and is not turned into
// an empty QString.
std::optional<QString> optionalText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

QString shownName(const Entity& entity) {
  // The argument of value_or is evaluated even when a display name exists, so the entity needs a
  // location in either case.
  return QString::fromStdString(entity.displayName().value_or(entity.userLocation()->name()));
}

}  // namespace

// The sign alone picks the colour: above zero the ahead pair, below zero the behind pair, with the
// light or dark member chosen by the scheme. Exactly zero gets the faint text colour, so an equal
// time stands out in neither direction.
QColor timeDifferenceColor(std::chrono::seconds difference, const ColorScheme& colors) {
  const double hours = calculateDurationDifference(difference);
  if (hours > 0) return QColor::fromRgba(colors.dark ? kAheadColor : kAheadOnLightColor);
  if (hours < 0) return QColor::fromRgba(colors.dark ? kBehindColor : kBehindOnLightColor);
  return withOpacity(colors.onSurface, kFaint);
}

// ---------------------------------------------------------------------------------------------

// A circle of the entity's colour with its picture behind its icon.
class EntityDetailsNameTile::Avatar : public QWidget {
 public:
  // Copies the colours and glyph out of the tile, so the tile must have set them before it creates
  // the avatar.
  Avatar(const EntityDetailsNameTile& tile, std::optional<QString> picture, QWidget* parent)
      : QWidget(parent),
        m_fill(withOpacity(tile.m_color, EntityAvatar::kColorOpacity)),
        m_iconColor(tile.m_iconColor),
        m_glyph(tile.m_glyph) {
    setObjectName("EntityDetailsAvatar");
    const int side = int(2 * kAvatarRadius);
    setFixedSize(side, side);
    if (!picture) return;
    // Decoded at twice the drawn size, for sharp pictures on high-density screens.
    const int decodeWidth = 2 * side;
    // A failed load returns early and leaves m_picture null, so the coloured circle with its icon
    // stays as the fallback. A good one is stored and triggers a repaint.
    const auto show = [this](const ImageResult& result) {
      if (!result.ok()) return;
      m_picture = result.image;
      update();
    };
    // Pictures that must be fetched go through the cache and reach show later, through the
    // callback. Bundled ones are loaded on the spot, before the first paint.
    if (isFetchedImage(*picture))
      ImageCache::of(parent)->fetch(*picture, decodeWidth, this, show);
    else
      show(loadAsset(*picture, decodeWidth));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(rect());
    QPainterPath clip;
    clip.addEllipse(circle);
    // The order builds the layers: the tint first, the picture over it and the icon on top. The
    // picture gets the same ellipse as its clip, so its corners do not show outside the circle.
    painter.fillPath(clip, m_fill);
    if (!m_picture.isNull()) paintCover(painter, m_picture, circle, &clip);
    if (m_glyph) {
      const double icon = 16;
      // Centres the 16 pixel icon by stepping back 8 pixels from the middle in both directions.
      const QRectF box(circle.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon));
      MaterialIcon::paint(painter, *m_glyph, box, m_iconColor);
    }
  }

 private:
  QColor m_fill;
  QColor m_iconColor;
  std::optional<QString> m_glyph;
  QImage m_picture;
};

EntityDetailsNameTile::EntityDetailsNameTile(const Entity& entity, QWidget* parent)
    : QWidget(parent) {
  const AppTheme& theme = ThemeProvider::themeOf(parent ? parent : this);
  const auto* flavour =
      EntityFlavours::colorForKey(optionalText(entity.colorKey()).value_or(QString()));
  // Without a known colour key the circle is white. The icon colour is derived from the result,
  // with black when no contrasting colour can be found, so this line has to come first.
  m_color = flavour ? flavour->primary() : QColor(Qt::white);
  m_iconColor = getContrastingColor(m_color).value_or(Qt::black);
  // Seeded by the stored name, so an entity without an icon key keeps its icon across runs.
  QRandomGenerator random(EntityAvatar::iconSeed(entity.name()));
  // The name is passed along with the icon key, and the seeded generator settles whatever choice
  // is left to chance.
  m_glyph = getIcon(optionalText(entity.iconKey()), optionalText(entity.name()), random);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  // Created only now, because the avatar's constructor reads m_color, m_iconColor and m_glyph from
  // this tile.
  row->addWidget(new Avatar(*this, optionalText(entity.displayPhotoUrl()), this));
  m_name = detailsElidedLabel(shownName(entity), parent ? parent : this, theme.colors.onSurface);
  // The stretch of 1 gives the name all the width the avatar leaves, and the label elides whatever
  // does not fit.
  row->addWidget(m_name, 1);
}

// Returns the complete name, even while the label on screen shows a shortened one.
QString EntityDetailsNameTile::nameText() const { return m_name->fullText(); }

// ---------------------------------------------------------------------------------------------

std::optional<QString> EntityDetailsLocationTile::getExtraLabelInfo(const AppLocalizations& texts,
                                                                    const LocationModel& location) {
  const std::string& type = location.type();
  // This type covers two kinds of name, told apart by a digit: "UTC+3" contains one and is
  // labelled an offset, while "EST" has none and is labelled an abbreviation.
  if (type == "timezone_offset") {
    const std::string name = location.name();
    const bool hasDigit =
        std::any_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    return hasDigit ? texts.entityLocationTypeOffset() : texts.entityLocationTypeAbbreviation();
  }
  if (type == "abbr_group") return texts.entityLocationTypeAbbreviation();
  if (type == "geoname") return texts.entityLocationTypeCity();
  if (type == "timezone") return texts.settingsTimezoneTitle();
  if (type == "country") return texts.entityLocationTypeCountry();
  // An unknown type yields no label text, and the row is then built without one.
  return std::nullopt;
}

EntityDetailsLocationTile::EntityDetailsLocationTile(const Entity& entity, QWidget* parent)
    : QWidget(parent) {
  const LocationModel& location = *entity.userLocation();
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  m_row = new EntityInfoTile(
      {.labelText = getExtraLabelInfo(AppLocalizations::of(parent ? parent : this), location),
       .valueText = QString::fromStdString(location.name()),
       .height = EntityInfoTile::kRowHeight},
      this);
  fill->addWidget(m_row);
}

// ---------------------------------------------------------------------------------------------

EntityDetailsCoordinatesTile::EntityDetailsCoordinatesTile(const Entity& entity, bool readOnly,
                                                           Box& settings, QWidget* parent)
    : QWidget(parent), m_entity(entity), m_readOnly(readOnly), m_settings(&settings) {
  // The parent serves as the context for theme and texts, with the tile itself standing in when
  // there is none. The other tiles here do the same.
  const QWidget* context = parent ? parent : this;
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& texts = AppLocalizations::of(context);
  const LocationModel& location = *entity.userLocation();
  // One of three views is chosen: the coordinates if both are set, an add prompt if they can be
  // edited, or a "not set" text on a read-only page. A latitude without a longitude counts as not
  // set.
  QWidget* value = nullptr;
  // Coordinates show whenever both are set, also where the sun never rises or sets today.
  if (location.latitude() && location.longitude()) {
    // The typed view of the settings is needed only for formatting, so that the numbers follow the
    // user's number format.
    const SettingsBox typed(settings);
    m_valueText = coordinatesText(*location.latitude(), *location.longitude(),
                                  AppNumberFormat::of(context, &typed));
    value = detailsTextLabel(m_valueText, context, withOpacity(theme.colors.onSurface, kFaint));
  } else if (!readOnly) {
    m_valueText = texts.entityAddAction();
    const QColor color = withOpacity(theme.badge, kFaint);
    // Icon and text share one small container, because the info tile takes a single widget as its
    // value.
    value = new QWidget;
    auto* add = new QHBoxLayout(value);
    add->setContentsMargins(0, 0, 0, 0);
    add->setSpacing(4);
    add->addWidget(new KitIcon("add", 16, color));
    add->addWidget(detailsTextLabel(m_valueText, context, color));
  } else {
    m_valueText = texts.entityNotSet();
    value = detailsTextLabel(m_valueText, context, withOpacity(theme.colors.onSurface, 0.5));
  }
  m_row = new EntityInfoTile({.labelText = texts.entityCoordinatesLabel(),
                              .valueView = value,
                              .height = EntityInfoTile::kRowHeight},
                             this);
  setFixedHeight(EntityInfoTile::kRowHeight);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  // A read-only tile puts the row straight into the layout. With no well around it, a tap has
  // nothing to trigger.
  if (readOnly) {
    fill->addWidget(m_row);
    return;
  }
  // onSubmit() is a coroutine and the tap handler cannot wait for it, so it is started detached.
  // The corner radius of 0 keeps the well's shape flush with the row.
  fill->addWidget(new VellWell(
      m_row, {.onTap = [this] { startDetached(onSubmit()); }, .borderRadius = allCorners(0)},
      this));
}

QCoro::Task<> EntityDetailsCoordinatesTile::onSubmit() {
  const LocationModel& location = *m_entity.userLocation();
  // The entity, both coordinates and the settings pointer are put into locals, which the builder
  // then captures by value. It also captures this, since the tile is handed to the dialog as its
  // last argument.
  const Entity entity = m_entity;
  const std::optional<double> latitude = location.latitude();
  const std::optional<double> longitude = location.longitude();
  Box* settings = m_settings;
  std::function<QWidget*()> builder = [=, this] {
    return new CoordinateInputDialog(entity, latitude, longitude, *settings, this);
  };
  StupidSheetOptions options;
  options.originateAboveBottomViewInset = true;
  // Waits until the sheet closes and ignores the value it closes with, so this tile neither stores
  // nor shows the result.
  const QVariant closedWith = co_await showStupidBottomSheet(std::move(builder), this, options);
  Q_UNUSED(closedWith);
}

// ---------------------------------------------------------------------------------------------

EntityDetailsTimeDiffTile::EntityDetailsTimeDiffTile(ZonePtr myLocation, const Entity& entity,
                                                     const SettingsBox& settings,
                                                     std::int64_t nowMs, QWidget* parent)
    : QWidget(parent) {
  const QWidget* context = parent ? parent : this;
  const AppTheme& theme = ThemeProvider::themeOf(context);
  // The difference is taken at nowMs because it is not constant over the year: New York and London
  // are usually 5 hours apart, but only 4 for some weeks in March. Both zones are dereferenced, so
  // neither may be null.
  const auto difference = timeDifference(*myLocation, *entity.location(), nowMs);
  auto* value = detailsTextLabel(formatDurationDifference(difference, settings), context,
                                 timeDifferenceColor(difference, theme.colors));
  m_row =
      new EntityInfoTile({.labelText = AppLocalizations::of(context).entityTimeDifferenceLabel(),
                          .valueView = value,
                          .height = EntityInfoTile::kRowHeight},
                         this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(m_row);
}

// ---------------------------------------------------------------------------------------------

namespace {

// One tag on a rounded tint of the badge colour.
class TagLabel : public QLabel {
 public:
  TagLabel(const QString& text, const AppTheme& theme)
      : QLabel(text), m_fill(withOpacity(theme.badge, 0.1)) {
    // Tags are free text. As plain text, a tag such as "<b>" appears as typed and is not read as
    // markup.
    setTextFormat(Qt::PlainText);
    AppTheme::TextStyle style = theme.bodyMedium;
    style.size = 12;
    style.color = withOpacity(theme.colors.onSurface, kFaint);
    applyTextStyle(this, style, theme.fontFamily);
    setContentsMargins(6, 2, 6, 2);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The painter lives in its own block so that it ends before QLabel::paintEvent() opens
      // another one. Qt allows only one active painter on a widget at a time. The tint is drawn
      // first, so the text lands on top of it.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(m_fill);
      painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    QLabel::paintEvent(event);
  }

 private:
  QColor m_fill;
};

}  // namespace

EntityDetailsTagsTile::EntityDetailsTagsTile(const TextSet& tags, const SettingsBox& settings,
                                             QWidget* parent)
    : QWidget(parent) {
  const QWidget* context = parent ? parent : this;
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& texts = AppLocalizations::of(context);
  const auto count = std::int64_t(tags.size());
  const QString summary =
      tags.empty()
          ? texts.entityNoTags()
          : texts.entityTagCount(count, AppNumberFormat::of(context, &settings).integer(count));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(detailsTextLabel(texts.entityTagsLabel(), context), 1);
  m_summary = detailsTextLabel(summary, context, withOpacity(theme.colors.onSurface, kFaint));
  header->addWidget(m_summary, 0, Qt::AlignRight);
  column->addLayout(header);
  // With no tags the tile is the header line alone, with neither gap nor flow below it, and
  // m_labels stays empty.
  if (tags.empty()) return;
  column->addSpacing(8);
  auto* flow = new FlowLayout(6, 6);
  for (const std::string& tag : tags) {
    auto* label = new TagLabel(QString::fromStdString(tag), theme);
    // The labels are remembered in the order of the set, which is also the order in which they are
    // shown and returned by labelTexts().
    m_labels.append(label);
    flow->addWidget(label);
  }
  column->addLayout(flow);
}

QString EntityDetailsTagsTile::summaryText() const {
  // The static_cast is unchecked, so m_summary must remain a QLabel if the way it is created ever
  // changes.
  return static_cast<QLabel*>(m_summary)->text();
}

QStringList EntityDetailsTagsTile::labelTexts() const {
  QStringList out;
  // Each entry was created as a TagLabel, which is a QLabel, so the cast holds as long as nothing
  // else is appended to the list.
  for (QWidget* label : m_labels) out << static_cast<QLabel*>(label)->text();
  return out;
}

}  // namespace meridale
