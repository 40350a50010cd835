/*
 * Shows how far an entity's clock is from a reference zone, which the user picks in a searchable
 * dropdown within the row's label. The choice is kept in the settings box and not in a field: a
 * pick is stored there, the box's listener calls rebuild(), and rebuild() reads the setting back
 * into chip, dropdown and value. setNow() takes the same way with a new time. The constructor
 * makes chip, dropdown and value label before the first rebuild(), which uses all three without
 * null checks.
 */
#include "app/pages/entity/details/tiles/entity_details_offset_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/details/tiles/entity_detail_tiles.h"
#include "app/pages/entity/details/tiles/entity_info_tile.h"
#include "app/ui/dropdown/custom_dropdown_button.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/well_decoration.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/time_difference.h"
#include "packages/tamsel/detached_task.h"
#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

// Serves as the default for an unset or unknown reference and as the mark by which
// referenceLocation() takes ZoneDatabase::utc() instead of a lookup by name.
const QString kUtc = QStringLiteral("UTC");

// Works on a copy, since replace() edits in place and the name with its underscores is still
// needed as the key that is stored and looked up.
QString withBlanks(QString zoneName) { return zoneName.replace('_', ' '); }

QLabel* oneLineLabel(const QString& text, const AppTheme& theme, double size, int weight,
                     QColor color) {
  auto* label = new QLabel(text);
  // Shows the text literally; by default a QLabel guesses from the text whether it is rich text.
  label->setTextFormat(Qt::PlainText);
  AppTheme::TextStyle style = theme.bodyMedium;
  style.size = size;
  style.weight = weight;
  style.color = color;
  style.lineHeight = 1.2;
  applyTextStyle(label, style, theme.fontFamily);
  // Ignored keeps the text's width out of the layout's reckoning, so a long zone name cannot force
  // its row wider.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// The chosen reference's name on a rounded tint of the badge colour.
class ReferenceChip : public QWidget {
 public:
  // The margins 8 and 5, the spacing 2 and the icon's 16 are repeated in sizeHint(),
  // minimumSizeHint() and resizeEvent(); they have to change together.
  explicit ReferenceChip(const AppTheme& theme) : m_fill(withOpacity(theme.badge, 0.08)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 5, 3);
    row->setSpacing(2);
    m_text = oneLineLabel({}, theme, 13, 500, theme.badge);
    row->addWidget(m_text, 1);
    row->addWidget(new KitIcon("keyboard_arrow_down", 16, withOpacity(theme.badge, 0.7)));
    // Maximum lets the chip shrink below its size hint but not grow past it, so the tint stays
    // close around a short name.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  }

  void setText(const QString& text) {
    m_full = text;
    m_text->setText(text);
    updateGeometry();
  }
  QString text() const { return m_full; }

  // Measures the whole name, not the label's text: a chip that was once cut would otherwise ask
  // for the cut width and never widen again. A name 60 wide and 15 high gives 8 + 60 + 2 + 16 + 5
  // = 91 by max(15, 16) + 6 = 22.
  QSize sizeHint() const override {
    const QSize text = m_text->fontMetrics().size(Qt::TextSingleLine, m_full);
    return {8 + text.width() + 2 + 16 + 5, std::max(text.height(), 16) + 6};
  }
  // Everything but the name, 31 pixels: in a tight row the name gives way first and the arrow
  // keeps its place.
  QSize minimumSizeHint() const override { return {8 + 2 + 16 + 5, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::roundedSuperellipse(QRectF(rect()), allCorners(8)), m_fill);
  }
  void resizeEvent(QResizeEvent*) override {
    // Cut with an ellipsis when the row is narrower than the name.
    const int room = std::max(0, width() - (8 + 2 + 16 + 5));
    // At a width of 71 the name has 71 - 31 = 40 pixels; below 31 the room stays 0 instead of
    // turning negative. Cutting from m_full brings the lost letters back when the chip widens.
    m_text->setText(m_text->fontMetrics().elidedText(m_full, Qt::ElideRight, room));
  }

 private:
  QColor m_fill;
  QLabel* m_text;
  // The uncut name, kept apart because resizeEvent() may leave a shortened one in the label.
  QString m_full;
};

}  // namespace

// "UTC" is put in first whether or not the database lists it, and the loop skips the database's
// own entry so the menu holds it once.
const QStringList& EntityDetailsOffsetTile::referenceTimezones() {
  static const QStringList names = [] {
    QStringList out{kUtc};
    // The database's names come sorted by plain byte order.
    for (const std::string& name : ZoneDatabase::current().names())
      if (name != "UTC") out << QString::fromStdString(name);
    return out;
  }();
  return names;
}

// Both matchers go through here so that they agree on what counts as blank: a text of spaces only
// becomes empty and matches everything.
QString EntityDetailsOffsetTile::normalizedQuery(const QString& search) {
  return search.trimmed().toLower();
}

// " New Y" becomes "new y", which "america/new_york" lacks but its blanked form "america/new york"
// contains; "new_y" is found in the first form.
bool EntityDetailsOffsetTile::matchReferenceTimezone(const QString& zoneName,
                                                     const QString& search) {
  const QString query = normalizedQuery(search);
  if (query.isEmpty()) return true;
  const QString name = zoneName.toLower();
  return name.contains(query) || withBlanks(name).contains(query);
}

bool EntityDetailsOffsetTile::ZoneSearch::matches(const QString& zoneName, const QString& search) {
  // Both strings start empty, so a first call with an empty text rightly skips this and finds
  // m_query blank.
  if (search != m_search) {
    m_search = search;
    m_query = normalizedQuery(search);
  }
  if (m_query.isEmpty()) return true;
  // Made at the first search, not with the page.
  if (m_index.isEmpty()) {
    for (const QString& zone : referenceTimezones()) {
      const QString lower = zone.toLower();
      m_index.insert(zone, {lower, withBlanks(lower)});
    }
  }
  const auto found = m_index.constFind(zoneName);
  // A name outside referenceTimezones() has no entry, so the same rule is worked out for it on the
  // spot.
  if (found == m_index.cend()) return matchReferenceTimezone(zoneName, m_search);
  return found->lower.contains(m_query) || found->blanked.contains(m_query);
}

EntityDetailsOffsetTile::EntityDetailsOffsetTile(Entity entity, Box& settings, std::int64_t nowMs,
                                                 QWidget* parent)
    : QWidget(parent), m_entity(std::move(entity)), m_settings(settings), m_nowMs(nowMs) {
  const QWidget* context = parent ? parent : this;
  const AppLocalizations& texts = AppLocalizations::of(context);

  auto* label = new QWidget;
  auto* labelRow = new QHBoxLayout(label);
  labelRow->setContentsMargins(0, 0, 0, 0);
  labelRow->setSpacing(8);
  labelRow->addWidget(detailsTextLabel(texts.entityOffsetFromLabel(), context));
  buildReferenceDropdown(label);
  // The stretch hands the dropdown's cell the remaining width, while the alignment keeps the
  // dropdown itself from filling it.
  labelRow->addWidget(m_dropdown, 1, Qt::AlignLeft | Qt::AlignVCenter);
  m_value = detailsTextLabel({}, context);
  m_row = new EntityInfoTile(
      {.labelView = label, .valueView = m_value, .height = EntityInfoTile::kRowHeight}, this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(m_row);

  // A pick in this tile is also shown through this listener, since onReferenceSelected() only
  // stores the name.
  m_settings.listen({SettingsBox::kDetailsReferenceTimezone.key}, this, [this] { rebuild(); });
  // Until this call the chip and the value are empty.
  rebuild();
}

EntityDetailsOffsetTile::~EntityDetailsOffsetTile() = default;

// An unknown stored name is replaced in the answer only; the setting keeps it. "UTC" is tested
// before the database, so it holds even where the database has no such name.
QString EntityDetailsOffsetTile::referenceName() const {
  const QString stored = m_settings.get(SettingsBox::kDetailsReferenceTimezone, kUtc);
  if (stored == kUtc || !ZoneDatabase::current().contains(stored.toStdString())) return kUtc;
  return stored;
}

// The lookup is made only for a name that referenceName() has just found in the database.
ZonePtr EntityDetailsOffsetTile::referenceLocation() const {
  const QString name = referenceName();
  if (name == kUtc) return ZoneDatabase::utc();
  return ZoneDatabase::current().zone(name.toStdString());
}

// For "America/Argentina/Buenos_Aires" the last "/" is at 17, so the text from 18 on is kept.
// "UTC" has none: lastIndexOf() gives -1 and mid(0) returns the whole name.
QString EntityDetailsOffsetTile::referenceDisplayName() const {
  const QString name = referenceName();
  return withBlanks(name.mid(name.lastIndexOf('/') + 1));
}

// The write is a task that is not awaited here, so the tile may still show the old reference when
// this returns.
void EntityDetailsOffsetTile::onReferenceSelected(const QString& zoneName) {
  startDetached(m_settings.set(SettingsBox::kDetailsReferenceTimezone, zoneName));
}

void EntityDetailsOffsetTile::setNow(std::int64_t nowMs) {
  m_nowMs = nowMs;
  rebuild();
}

// Gives the full name even while the chip shows a cut one. The cast holds because
// buildReferenceChip() alone sets m_chipText.
QString EntityDetailsOffsetTile::chipText() const {
  return static_cast<ReferenceChip*>(m_chipText)->text();
}

QString EntityDetailsOffsetTile::valueText() const { return static_cast<QLabel*>(m_value)->text(); }

QColor EntityDetailsOffsetTile::valueColor() const {
  return m_value->palette().color(QPalette::WindowText);
}

void EntityDetailsOffsetTile::rebuild() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  static_cast<ReferenceChip*>(m_chipText)->setText(referenceDisplayName());
  // Read as its label and the zone it shows; rebuilt each minute, so only a change is told.
  const QString name =
      AppLocalizations::of(this).entityOffsetFromLabel() + ' ' + referenceDisplayName();
  if (m_dropdown->accessibleName() != name) m_dropdown->setAccessibleName(name);
  // The options are copied, changed in one field and handed back whole, which keeps the callbacks
  // and the search field set by buildReferenceDropdown().
  CustomDropdownButton::Options options = m_dropdown->options();
  options.value = referenceName();
  m_dropdown->setOptions(std::move(options));
  // The entity must have a zone, as location() is dereferenced unchecked. The difference belongs
  // to the moment m_nowMs, because daylight saving can change it during the year.
  const auto difference = timeDifference(*referenceLocation(), *m_entity.location(), m_nowMs);
  auto* value = static_cast<QLabel*>(m_value);
  value->setText(formatDurationDifference(difference, m_settings));
  applyTextColor(value, timeDifferenceColor(difference, theme.colors));
}

QWidget* EntityDetailsOffsetTile::buildReferenceChip() {
  auto* chip = new ReferenceChip(ThemeProvider::themeOf(this));
  m_chipText = chip;
  return chip;
}

QWidget* EntityDetailsOffsetTile::buildSearchField() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  auto* field = new QWidget;
  auto* row = new QHBoxLayout(field);
  row->setContentsMargins(8, 8, 8, 4);
  row->setSpacing(6);
  row->addWidget(new KitIcon("search", 16, withOpacity(theme.colors.onSurface, 0.7)));
  // The field is handed on to the dropdown, so m_search is a QPointer: it turns null if the field
  // is deleted, and the menu's close callback tests for that.
  m_search = new QLineEdit;
  m_search->setFrame(false);
  // The hint is gone once the user types: readers keep it as the field's name.
  m_search->setPlaceholderText(AppLocalizations::of(this).entitySearchTimezonesHint());
  m_search->setAccessibleName(m_search->placeholderText());
  AppTheme::TextStyle style = theme.bodyMedium;
  style.size = 13;
  style.color = theme.colors.onSurface;
  applyTextStyle(m_search, style, theme.fontFamily);
  // Read after applyTextStyle(), so that whatever it put in the palette is kept.
  QPalette palette = m_search->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::PlaceholderText, theme.hint.color.isValid()
                                                  ? theme.hint.color
                                                  : withOpacity(theme.colors.onSurface, 0.5));
  m_search->setPalette(palette);
  row->addWidget(m_search, 1);
  return field;
}

void EntityDetailsOffsetTile::buildReferenceDropdown(QWidget* labelRow) {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  CustomDropdownButton::Options options;
  options.items = referenceTimezones();
  options.value = referenceName();
  options.itemBuilder = [&theme](const QString& zoneName) {
    auto* text = oneLineLabel({}, theme, 13, 400, theme.colors.onSurface);
    text->setText(withBlanks(zoneName));
    // The item's value stays the raw zone name, which onChanged stores and the search index is
    // keyed by; only the shown text has blanks.
    return new CustomDropdownMenuItem(zoneName, text, text->text());
  };
  options.onChanged = [this](std::optional<QString> picked) {
    // Picking the zone already in force writes nothing.
    if (picked && *picked != referenceName()) onReferenceSelected(*picked);
  };
  options.onMenuOpenChanged = [this](bool open) {
    // The next opening lists every zone again.
    if (!open && m_search) m_search->clear();
  };
  options.inkDecoration.radii = allCorners(8);
  options.inkDecoration.color = Qt::transparent;
  options.menuDecoration.color = theme.colors.surfaceContainer.isValid()
                                     ? theme.colors.surfaceContainer
                                     : theme.colors.surface;
  options.menuDecoration.border =
      Decoration::Border{.color = withOpacity(theme.colors.onSurface, 0.07), .width = 1};
  options.menuDecoration.radii = allCorners(12);
  options.style = theme.bodyMedium;
  options.style.lineHeight = 1.2;
  options.style.color = theme.badge;
  options.selectedItemColor = withOpacity(theme.badge, 0.12);
  options.selectedItemTextColor = theme.badge;
  // Has to run before the next line, since it is what sets m_search.
  options.searchField = buildSearchField();
  options.searchController = m_search;
  options.searchMatchFn =
      immediateSearchMatch([search = std::make_shared<ZoneSearch>()](
                               const CustomDropdownMenuItem& item, const QString& query) {
        return search->matches(item.value(), query);
      });
  m_dropdown = new CustomDropdownButton(buildReferenceChip(), std::move(options), labelRow);
}

}  // namespace meridale
