/*
 * Builds the widgets that show a location as a search result: texts, chips and, when the zone
 * resolves, a live clock, laid over the location's sky or a plain colour. buildLocationTile picks
 * the tile by the location's runtime type; for most kinds the model's fields become a TileText,
 * which LocationTile lays out. A tap hands the model back through the SelectLocation callback, and
 * a row of a country with several zones hands back a copy of the country made with that row's
 * zone. Such a country can also collapse its rows, and it keeps that state in a map shared with
 * the owner, so a rebuilt tile can find it again.
 */
#include "app/ui/location_selector/location_tiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/kit/start_edge.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/sky/location_sky.h"
#include "app/ui/sky/sky.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/wall_clock.h"
#include "packages/core/abbr_group_model.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

namespace {

// Has to stay equal to the default radius in SearchItemBackground::Options: LocationTile rounds
// its well with this value but leaves the background's radius at the default, so changing one
// alone makes the two shapes disagree.
constexpr double kTileRadius = 16;
constexpr int kTilePadding = 12;
constexpr int kRowGap = 8;
// Opacity factors for secondary text, multiplied into the ink's own alpha by tileFaded.
constexpr double kFaint = 0.7;
constexpr double kFainter = 0.55;

QString tileString(const std::string& text) { return QString::fromStdString(text); }

// Zone names read better with spaces than with underscores.
QString zoneText(const std::string& zone) { return tileString(zone).replace('_', ' '); }

QColor tileFaded(QColor color, double opacity) {
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

QLabel* textLabel(const QString& text, const AppTheme& theme, double size, int weight, QColor color,
                  QWidget* parent) {
  auto* label = new QLabel(text, parent);
  AppTheme::TextStyle style;
  style.size = size;
  style.weight = weight;
  style.color = color;
  applyTextStyle(label, style, theme.fontFamily);
  // Names come from data, so the label must not guess at rich text: a name containing markup
  // characters is shown literally.
  label->setTextFormat(Qt::PlainText);
  alignAtStartEdge(label);
  return label;
}

// The tile's text colour over its sky as it is now: a light theme's dark ink turns white
// over a night sky.
QColor inkOver(const LocationModelPtr& location, const ColorScheme& colors) {
  // Resolving the zone can throw; the theme's plain text colour then stands in. The ink is worked
  // out when a tile is built, so a tile that stays up keeps the colour it started with.
  try {
    const ZonePtr zone = location->location();
    const QDateTime now = WallClock::nowAt(WallClockMode::minute);
    return inkOverSky(
        colors, LocationSky::skyGradientAt(*location, zone->at(now.toMSecsSinceEpoch())), 1.0);
  } catch (const std::exception&) {
    return colors.onSurface;
  }
}

// The clock of the location's own zone; none when its zone cannot be resolved.
ClockWidget* liveClock(Box& settings, const LocationModelPtr& location, const AppTheme& theme,
                       const QColor& ink, QWidget* parent) {
  // Resolved before any widget is made, so a failure leaves nothing behind. Callers must check for
  // null and lay out their row without a clock.
  ZonePtr zone;
  try {
    zone = location->location();
  } catch (const std::exception&) {
    return nullptr;
  }
  ClockParams params;
  params.alignment = ClockAlignment::end;
  // The clock supplies an instant, and the transform re-expresses that same instant in the
  // location's zone. The lambda holds its own copy of the zone pointer, as the local one ends with
  // this function.
  params.timeTransform = [zone](const ZonedTime& base) -> std::optional<ZonedTime> {
    return zone->at(base.instantMs);
  };
  params.timeStyle = theme.titleLarge;
  params.timeStyle.color = ink;
  params.showDate = false;
  params.suffixFontSize = 10;
  return new ClockWidget(settings, params, parent);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Chip::Chip(const QString& text, const QString& glyph, QWidget* parent) : QWidget(parent) {
  // A chip built without a parent looks up the theme through itself.
  const AppTheme& theme = ThemeProvider::themeOf(parent ? parent : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 2, 6, 2);
  row->setSpacing(3);
  const QColor color = tileFaded(theme.colors.onSurface, 0.8);
  if (!glyph.isEmpty()) row->addWidget(new KitIcon(glyph, 12, color, this));
  m_label = textLabel(text, theme, 10, 500, color, this);
  row->addWidget(m_label);
  // Fixed in both directions keeps the chip at its size hint, so a layout with spare room does not
  // stretch the tinted pill around its text.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString Chip::text() const { return m_label->text(); }

void Chip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tileFaded(ThemeProvider::themeOf(this).colors.onSurface, 0.1));
  // A radius of half the height makes the ends semicircles: a chip 20 high gets corners of 10.
  const QRectF box = QRectF(rect());
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// ---------------------------------------------------------------------------------------------

SearchItemBackground::SearchItemBackground(LocationModelPtr location, QWidget* content,
                                           Options options, QWidget* parent)
    : QWidget(parent), m_options(options) {
  // Made without a parent: adding it to the layout below, or handing it to the sky, puts it in the
  // widget tree. The content is reparented into it in the same way by the inset layout.
  auto* padded = new QWidget;
  padded->setAttribute(Qt::WA_TranslucentBackground);
  auto* inset = new QVBoxLayout(padded);
  inset->setContentsMargins(m_options.padding);
  inset->addWidget(content);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  // With a plain colour no sky is made: sky() stays null, the location goes unused and paintEvent
  // draws the fill.
  if (m_options.color) {
    fill->addWidget(padded);
    return;
  }
  SkyParams sky;
  sky.location = std::move(location);
  sky.transition = NoneSkyTransition{};
  sky.useMinGradientHeight = true;
  sky.minGradientHeight = m_options.minGradientHeight;
  m_sky = new Sky(padded, sky, this);
  fill->addWidget(m_sky);
}

void SearchItemBackground::paintEvent(QPaintEvent*) {
  // Without a colour the sky child fills the whole rect, so there is nothing to paint beneath it.
  if (!m_options.color) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Shapes::roundedSuperellipse(QRectF(rect()), allCorners(m_options.radius)),
                   *m_options.color);
}

void SearchItemBackground::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The sky is a child widget: only a mask clips it to the tile's shape.
  const QPainterPath shape =
      Shapes::roundedSuperellipse(QRectF(rect()), allCorners(m_options.radius));
  // The shape depends on the current size, so the mask is rebuilt on a resize; a stale one would
  // cut off a tile that had grown. It is made of whole pixels, which leaves its edge without
  // antialiasing.
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// ---------------------------------------------------------------------------------------------

LocationTile::LocationTile(Box& settings, LocationModelPtr location, const TileText& text,
                           SelectLocation onSelect, QWidget* parent)
    : VellWell(nullptr, {}, parent), m_location(std::move(location)) {
  // The base well starts with no child and empty options because both depend on the content built
  // here; setChild and setOptions at the end complete it.
  const AppTheme& theme = ThemeProvider::themeOf(parent ? parent : this);
  // Despite its name this is the ink chosen for the sky behind the tile, which can differ from the
  // theme's onSurface.
  const QColor onSurface = inkOver(m_location, theme.colors);
  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kRowGap);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  m_title = textLabel(text.title, theme, 16, 500, onSurface, content);
  titleRow->addWidget(m_title);
  if (!text.titleChip.isEmpty()) titleRow->addWidget(new Chip(text.titleChip, {}, content));
  titleRow->addStretch();
  texts->addLayout(titleRow);
  for (int i = 0; i < text.lines.size(); ++i) {
    // The last line is set smallest and faintest, so the order of TileText::lines matters. Two
    // lines get sizes 13 and 11 with opacities 0.7 and 0.55; a single line counts as the last and
    // gets 11.
    const bool last = i == text.lines.size() - 1;
    QLabel* line = textLabel(text.lines[i], theme, last ? 11 : 13, 400,
                             tileFaded(onSurface, last ? kFainter : kFaint), content);
    line->setWordWrap(true);
    texts->addWidget(line);
  }
  // Takes up the spare height, so the texts stay at the top when the clock and chips make the
  // other column taller.
  texts->addStretch();
  row->addLayout(texts, 1);

  auto* side = new QVBoxLayout;
  side->setSpacing(4);
  // Null when the zone cannot be resolved; the chips then move up to the top of the column and
  // clock() returns null.
  m_clock = liveClock(settings, m_location, theme, onSurface, content);
  if (m_clock) side->addWidget(m_clock, 0, Qt::AlignRight);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(4);
  chips->addStretch();
  for (const TileText::ChipText& chip : text.chips)
    chips->addWidget(new Chip(chip.text, chip.glyph, content));
  side->addLayout(chips);
  side->addStretch();
  row->addLayout(side);

  setChild(new SearchItemBackground(
      m_location, content,
      {.padding = QMargins(kTilePadding, kTilePadding, kTilePadding, kTilePadding)}));
  WellOptions options;
  options.borderRadius = allCorners(kTileRadius);
  // The location is read from the member at the time of the tap. onSelect must hold a function,
  // since calling an empty std::function throws.
  options.onTap = [this, onSelect = std::move(onSelect)] { onSelect(m_location); };
  setOptions(std::move(options));
}

// Searches the whole subtree, so a chip beside the title is returned together with those under the
// clock.
QList<Chip*> LocationTile::chips() const { return findChildren<Chip*>(); }

namespace {

// Chooses the line under the title so that it does not repeat it. "Paris" with the intermediate
// name "Ile-de-France" and the country "France" gives "Ile-de-France, France". "Monaco" in
// "Monaco" with no intermediate names gives the country code, and so does a place whose country
// name is absent and which has no intermediate names.
TileText geoNameText(const GeoNameModel& place, const AppLocalizations& texts) {
  TileText text{.title = tileString(place.name())};
  const QString country = place.country() ? tileString(*place.country()) : QString();
  QStringList intermediate;
  for (const std::string& name : place.intermediateNames()) intermediate << tileString(name);
  if (!intermediate.isEmpty() || country != text.title) {
    if (!intermediate.isEmpty())
      text.lines << intermediate.join(", ") + (country.isEmpty() ? QString() : ", " + country);
    else
      text.lines << (country.isEmpty() ? tileString(place.countryCode()) : country);
  } else {
    text.lines << tileString(place.countryCode());
  }
  // Added last so that LocationTile gives the zone its smallest, faintest style.
  text.lines << zoneText(place.timezone());
  text.chips.push_back({texts.entityUiSolarEvents(), "wb_sunny"});
  return text;
}

}  // namespace

// The place is dereferenced for its texts, so it must not be null. It is passed on as a copy and
// not moved, because the order in which the arguments are evaluated is unspecified and the texts
// read it too.
GeoNameTile::GeoNameTile(Box& settings, std::shared_ptr<const GeoNameModel> place,
                         SelectLocation onSelect, QWidget* parent)
    : LocationTile(settings, place, geoNameText(*place, AppLocalizations::of(parent)),
                   std::move(onSelect), parent) {}

TimezoneTile::TimezoneTile(Box& settings, std::shared_ptr<const TimezoneModel> zone,
                           SelectLocation onSelect, QWidget* parent)
    : LocationTile(settings, zone,
                   {.title = zoneText(zone->timezone()),
                    .lines = {AppLocalizations::of(parent).settingsTimezoneTitle()}},
                   std::move(onSelect), parent) {}

// The empty glyph makes a chip without an icon.
TimezoneOffsetTile::TimezoneOffsetTile(Box& settings,
                                       std::shared_ptr<const TimezoneOffsetModel> offset,
                                       SelectLocation onSelect, QWidget* parent)
    : LocationTile(settings, offset,
                   {.title = tileString(offset->utcOffset().abbr),
                    .lines = {tileString(offset->utcOffset().name)},
                    .chips = {{AppLocalizations::of(parent).entityUiUtcOffset(), {}}}},
                   std::move(onSelect), parent) {}

// ---------------------------------------------------------------------------------------------

AbbrGroupTile::AbbrGroupTile(Box& settings, std::shared_ptr<const AbbrGroupModel> group,
                             SelectLocation onSelect, QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)) {
  const AppLocalizations& texts = AppLocalizations::of(parent);
  // Spaces out the label's parts: "EST/EDT" becomes "EST / EDT".
  TileText text{.title = tileString(group->label()).replace("/", " / "),
                .titleChip = texts.entityUiRecommended(),
                .lines = {tileString(group->fullName()), zoneText(group->timezone())},
                .chips = {{texts.entityUiAutoDaylightSaving(), "brightness_auto"}}};
  // No fill of its own: the outline's antialiased edge blends with the page under it, and the
  // corners outside the outline show the page.
  auto* frame = new QVBoxLayout(this);
  // 2 + 3 = 5 pixels on each side: the outline takes the outer 2 and the page shows through the 3
  // between it and the tile.
  const int margin = kOutline + kOutset;
  frame->setContentsMargins(margin, margin, margin, margin);
  // The callback is copied, not moved, because the frame calls it too when its own border is
  // clicked.
  m_tile = new LocationTile(settings, group, text, m_onSelect, this);
  frame->addWidget(m_tile);
}

void AbbrGroupTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ThemeProvider::themeOf(this).colors.secondary, kOutline));
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path is inset by half the pen, 1 pixel; otherwise the
  // outer half of the outline would fall outside the widget and be clipped. The radius grows by
  // the gap, 16 + 3 = 19, to follow the tile's corners from outside.
  const double half = kOutline / 2.0;
  painter.drawPath(Shapes::roundedSuperellipse(QRectF(rect()).adjusted(half, half, -half, -half),
                                               allCorners(kTileRadius + kOutset)));
}

// Lets a click on the 5 pixel border around the tile select the same location. The position is
// checked because Qt sends the release to the widget that took the press even if the pointer has
// since left it.
void AbbrGroupTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    m_onSelect(m_tile->location());
}

// ---------------------------------------------------------------------------------------------

CountryTimezoneItemTile::CountryTimezoneItemTile(Box& settings, const QString& zoneName,
                                                 std::function<void()> onTap, QWidget* parent)
    : VellWell(nullptr, {}, parent), m_zoneName(zoneName) {
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  // A bare zone name is wrapped in a model so that the ink, clock and sky helpers can take it like
  // other locations. If it does not resolve, the row still shows the name, in the theme's colour
  // and without a clock.
  auto zone = std::make_shared<TimezoneModel>(zoneName.toStdString());
  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  const QColor ink = inkOver(zone, theme.colors);
  // Works on a copy because replace changes the string in place; zoneName() keeps the underscores.
  QLabel* name = textLabel(QString(zoneName).replace('_', ' '), theme, 14, 500, ink, content);
  row->addWidget(name, 1);
  if (ClockWidget* clock = liveClock(settings, zone, theme, ink, content)) row->addWidget(clock);
  setChild(new SearchItemBackground(
      zone, content, {.padding = QMargins(10, 8, 10, 8), .minGradientHeight = 80, .radius = 12}));
  WellOptions options;
  // Must match the radius of 12 given to the background above.
  options.borderRadius = allCorners(12);
  options.onTap = std::move(onTap);
  setOptions(std::move(options));
}

// ---------------------------------------------------------------------------------------------

Chevron::Chevron(QColor color, QWidget* parent) : QWidget(parent), m_color(color) {
  setFixedSize(18, 18);
}

// The turn is a fraction of a circle and may be set on each step of an animation; update()
// schedules a repaint instead of painting at once.
void Chevron::setTurn(double turn) {
  m_turn = turn;
  update();
}

void Chevron::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Moves the origin to the centre before rotating and back afterwards; otherwise the icon would
  // swing around the top left corner. A turn of 0.5 is 180 degrees, which points the chevron up.
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(m_turn * 360);
  painter.translate(-width() / 2.0, -height() / 2.0);
  MaterialIcon::paint(painter, "expand_more", QRectF(rect()), m_color);
}

namespace {

// Shows the top of its one child at the child's full height, the rest cut off.
class RowsClip : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Qt clips a child to its parent, so giving the child its full hinted height hides the lower
  // rows instead of squeezing them when this widget is shorter.
  void resizeEvent(QResizeEvent*) override {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      child->setGeometry(0, 0, width(), child->sizeHint().height());
  }
};

TileText oneZoneCountryText(const CountryModel& country, const AppLocalizations& texts) {
  TileText text{.title = tileString(country.name()), .lines = {zoneText(country.timezone())}};
  // The continent is optional. Without it the zone is the last line and takes the smaller style.
  if (country.country().continent) text.lines << tileString(country.country().continent->name);
  text.chips = {{texts.entityUiSolarEvents(), "wb_sunny"}, {texts.entityUiCountry(), {}}};
  return text;
}

}  // namespace

CountryTile::CountryTile(Box& settings, std::shared_ptr<const CountryModel> country,
                         SelectLocation onSelect,
                         std::shared_ptr<std::map<std::int64_t, bool>> expanded, QWidget* parent)
    : VellWell(nullptr, {}, parent),
      m_country(std::move(country)),
      m_expansions(std::move(expanded)) {
  const AppLocalizations& texts = AppLocalizations::of(parent);
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  // A reference into the model, which m_country keeps alive.
  const std::vector<std::string>& zones = m_country->country().timezones;
  WellOptions options;
  options.borderRadius = allCorners(kTileRadius);
  // Also covers a country with no zones listed. The members for rows and toggle stay null on this
  // path, which is why applyExpansion and visibleRowCount check m_rowsClip first.
  if (zones.size() <= 1) {
    auto* tile = new LocationTile(settings, m_country, oneZoneCountryText(*m_country, texts),
                                  std::move(onSelect), this);
    // The inner tile takes the taps: this well only holds it.
    setChild(tile);
    setOptions(std::move(options));
    return;
  }

  // The theme's own colour fits here, since this tile lies on a plain fill and not on a sky.
  const QColor onSurface = theme.colors.onSurface;
  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kRowGap);

  auto* header = new QHBoxLayout;
  // The background already insets its content by 4 at the sides, so 8 more puts the header text at
  // the usual 12 while the rows reach further out.
  header->setContentsMargins(kTilePadding - 4, 0, kTilePadding - 4, 0);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(textLabel(tileString(m_country->name()), theme, 16, 500, onSurface, content));
  if (m_country->country().continent)
    names->addWidget(textLabel(tileString(m_country->country().continent->name), theme, 11, 400,
                               tileFaded(onSurface, kFainter), content));
  header->addLayout(names, 1);
  auto* side = new QVBoxLayout;
  side->setSpacing(4);
  side->addWidget(new Chip(texts.entityUiCountry(), {}, content), 0, Qt::AlignRight);
  const int count = int(zones.size());
  side->addWidget(textLabel(texts.entityUiTimezoneCount(
                                count, AppNumberFormat::of(parent, nullptr).integer(count)),
                            theme, 11, 400, tileFaded(onSurface, kFaint), content),
                  0, Qt::AlignRight);
  header->addLayout(side);
  column->addLayout(header);

  // The clip has no layout; the rows inside it are placed by hand, so a shorter clip does not
  // compress them.
  m_rowsClip = new RowsClip(content);
  m_rows = new QWidget(m_rowsClip);
  auto* rows = new QVBoxLayout(m_rows);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(kRowGap);
  for (const std::string& zone : zones) {
    auto* row = new CountryTimezoneItemTile(
        settings, tileString(zone),
        [onSelect, country = m_country, zone] {
          onSelect(std::make_shared<CountryModel>(country->copyWith(zone)));
        },
        m_rows);
    row->setObjectName(tileString(zone));
    rows->addWidget(row);
  }
  column->addWidget(m_rowsClip);

  // With two or three zones this block is skipped: m_expanded keeps its default of true, there are
  // no animations, and a tap on the well itself does nothing.
  if (isExpandable()) {
    m_expanded = false;
    if (m_expansions) {
      // find, unlike operator[], adds no entry for a country that has not been toggled; such a
      // country starts collapsed.
      const auto it = m_expansions->find(m_country->country().id);
      m_expanded = it != m_expansions->end() && it->second;
    }
    auto* divider = new QWidget(content);
    divider->setFixedHeight(1);
    // The palette colour set below is painted only when the widget fills its own background.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, theme.divider);
    divider->setPalette(palette);
    column->addWidget(divider);
    m_toggleRow = new QWidget(content);
    auto* toggleLine = new QHBoxLayout(m_toggleRow);
    toggleLine->setContentsMargins(0, 0, 0, 4);
    toggleLine->addStretch();
    // Starts empty; the applyExpansion call at the end of the constructor sets the wording.
    m_toggleLabel = textLabel({}, theme, 13, 500, onSurface, m_toggleRow);
    toggleLine->addWidget(m_toggleLabel);
    m_chevron = new Chevron(onSurface, m_toggleRow);
    toggleLine->addWidget(m_chevron);
    toggleLine->addStretch();
    column->addWidget(m_toggleRow);
    AnimationClock* clock = AnimationClock::of(parent);
    const auto lerp = [](const double& a, const double& b, double t) { return a + (b - a) * t; };
    // Starts at the remembered state, so a rebuilt tile appears open or closed at once instead of
    // animating there. The value is the share of the hidden height now shown, from 0 to 1.
    m_shown = std::make_unique<AnimatedValue<double>>(clock, m_expanded ? 1.0 : 0.0, lerp,
                                                      kExpandMs, Curves::easeOutQuart());
    // Capturing this is tied to ownership: the animated values are members, so they are destroyed
    // before the QWidget base deletes the child widgets these callbacks use.
    m_shown->onChanged([this](const double& shown) { applyExpansion(shown); });
    m_turn = std::make_unique<AnimatedValue<double>>(clock, m_expanded ? 0.5 : 0.0, lerp,
                                                     kChevronMs, Curves::easeInOut());
    m_turn->onChanged([this](const double& turn) { m_chevron->setTurn(turn); });
    options.onTap = [this] { toggle(); };
  }
  setChild(new SearchItemBackground(
      m_country, content,
      {.padding = QMargins(4, kTilePadding, 4, 4),
       .color = theme.colors.surfaceContainer.isValid() ? theme.colors.surfaceContainer
                                                        : theme.colors.surface}));
  setOptions(std::move(options));
  // Has to come after the rows, label and chevron exist, as it sizes and fills them. Without an
  // animation, 1.0 stands for fully shown.
  applyExpansion(m_shown ? m_shown->value() : 1.0);
}

bool CountryTile::event(QEvent* event) {
  // The well has no layout of its own: pass its content's new height on to the list.
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return VellWell::event(event);
}

bool CountryTile::isExpandable() const {
  // Strictly more than three: a country with three zones shows them without a toggle, one with
  // four starts with a row hidden.
  return int(m_country->country().timezones.size()) > kCollapsedRows;
}

void CountryTile::toggle() {
  // The constructor makes both animations exactly when this check passes, so the code below can
  // use them without a null check.
  if (!isExpandable()) return;
  m_expanded = !m_expanded;
  // Recorded before the animation ends, so a tile rebuilt halfway through starts in the new state.
  if (m_expansions) (*m_expansions)[m_country->country().id] = m_expanded;
  m_shown->animateTo(m_expanded ? 1.0 : 0.0);
  m_turn->animateTo(m_expanded ? 0.5 : 0.0);
  // Changes the label at once, at the current height, without waiting for an animation step.
  applyExpansion(m_shown->value());
}

QList<CountryTimezoneItemTile*> CountryTile::rows() const {
  return findChildren<CountryTimezoneItemTile*>();
}

int CountryTile::visibleRowCount() const {
  if (!m_rowsClip) return 0;
  int visible = 0;
  for (CountryTimezoneItemTile* row : rows())
    if (row->geometry().top() < m_rowsClip->height()) ++visible;
  return visible;
}

void CountryTile::applyExpansion(double shown) {
  if (!m_rowsClip) return;
  const int full = m_rows->sizeHint().height();
  // At least 2 here, since the clip is made only for several zones, so the division below cannot
  // be by zero.
  const int count = int(m_country->country().timezones.size());
  // Takes three rows' share of the full height. Five rows of 50 with gaps of 8 make 282, so
  // collapsed is 169.2, rounded to 169: past the third row's end at 166 and short of the fourth's
  // top at 174. Halfway open gives 225.6, rounded to 226.
  const double collapsed = full * double(kCollapsedRows) / count;
  const int height =
      isExpandable() ? int(std::lround(collapsed + (full - collapsed) * shown)) : full;
  m_rowsClip->setFixedHeight(height);
  // Set here as well as in the clip's resizeEvent, because a clip whose size stays the same gets
  // no resize event even when the rows' hinted height has changed.
  m_rows->setGeometry(0, 0, m_rowsClip->width(), full);
  updateGeometry();
  if (m_toggleLabel) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    // Follows the target state and not the animated height, so the wording changes when the toggle
    // is pressed.
    m_toggleLabel->setText(m_expanded ? texts.entityUiSeeLess() : texts.entityUiSeeMore());
  }
  if (m_chevron && m_turn) m_chevron->setTurn(m_turn->value());
}

// ---------------------------------------------------------------------------------------------

QWidget* buildLocationTile(Box& settings, const LocationModelPtr& location,
                           const SelectLocation& onSelect,
                           const std::shared_ptr<std::map<std::int64_t, bool>>& expanded,
                           QWidget* parent) {
  // Tries the kinds in turn by runtime type. A null location matches none of the casts and ends,
  // like an unsupported kind, in the null return, which callers must handle.
  if (auto zone = std::dynamic_pointer_cast<const TimezoneModel>(location))
    return new TimezoneTile(settings, zone, onSelect, parent);
  if (auto offset = std::dynamic_pointer_cast<const TimezoneOffsetModel>(location))
    return new TimezoneOffsetTile(settings, offset, onSelect, parent);
  if (auto place = std::dynamic_pointer_cast<const GeoNameModel>(location))
    return new GeoNameTile(settings, place, onSelect, parent);
  if (auto country = std::dynamic_pointer_cast<const CountryModel>(location)) {
    auto* tile = new CountryTile(settings, country, onSelect, expanded, parent);
    tile->setObjectName(QString::number(country->country().id));
    return tile;
  }
  if (auto group = std::dynamic_pointer_cast<const AbbrGroupModel>(location))
    return new AbbrGroupTile(settings, group, onSelect, parent);
  return nullptr;
}

}  // namespace meridale
