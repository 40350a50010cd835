/*
 * Builds two wrapping rows of round buttons, one from the icon table and one from the colour
 * table, and styles them for the current choice. The constructors create the buttons once; rebuild
 * only gives the existing ones new options, so it can run on every show, language change and
 * setOptions. It finds the key, look and name of a button by its position, which must match the
 * position in the table. A tap reports a key or none through onChanged and alters nothing here:
 * the row changes when the page answers with setOptions.
 */
#include "app/pages/entity/editors/flavour_selectors.h"

#include <QEvent>
#include <QPainter>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"

#include "app/ui/elements/focus_ring.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/flow_layout.h"
#include "app/ui/theme/entity_flavours.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr int kFlavourSpacing = 8;
constexpr int kSwatchDiameter = 34;
constexpr int kSwatchInset = 2;

WellDecoration circleDecoration(const QColor& fill) {
  WellDecoration decoration;
  decoration.shape = Decoration::Shape::circle;
  decoration.color = fill;
  return decoration;
}

// The swatch itself: the primary value under its shade 200, top to bottom.
class ColorSwatch : public QWidget {
 public:
  explicit ColorSwatch(QColor primary) : m_primary(primary) {
    // The widget is 34 + 2 × 2 = 38 px wide and high. The 2 px around the painted circle stay
    // clear, so the well's own fill shows there as a ring.
    setFixedSize(kSwatchDiameter + 2 * kSwatchInset, kSwatchDiameter + 2 * kSwatchInset);
    // Lets clicks through to the well that holds the swatch, which is where onTap is set.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(kSwatchInset, kSwatchInset, kSwatchDiameter, kSwatchDiameter);
    painter.setPen(Qt::NoPen);
    // The gradient's ends are the circle's own top and bottom, y = 2 and y = 36, so the full range
    // of colour falls inside it and none is lost in the inset.
    painter.setBrush(flavourGradient(m_primary, circle.topLeft(), circle.bottomLeft()));
    painter.drawEllipse(circle);
  }

 private:
  QColor m_primary;
};

// What screen readers call each choice; the faces are numbered.
QString iconName(const AppLocalizations& l10n, std::size_t index) {
  const QString key = QString::fromLatin1(EntityFlavours::kIconKeys[index].key);
  // Drops the four letters of "face" and passes on the rest, so a key "face3" puts "3" into the
  // translated name.
  if (key.startsWith(QLatin1String("face"))) return l10n.entityIconFaceName(key.mid(4));
  if (key == QLatin1String("holiday")) return l10n.entityIconHoliday();
  if (key == QLatin1String("birthday")) return l10n.entityIconBirthday();
  if (key == QLatin1String("anniversary")) return l10n.entityIconAnniversary();
  if (key == QLatin1String("work")) return l10n.entityIconWork();
  if (key == QLatin1String("school")) return l10n.entityIconSchool();
  if (key == QLatin1String("travel")) return l10n.entityIconTravel();
  if (key == QLatin1String("shopping")) return l10n.entityIconShopping();
  if (key == QLatin1String("sports")) return l10n.entityIconSports();
  // A key without a translation is read out as it stands, so a new table entry still has a name.
  return key;
}

QString colorName(const AppLocalizations& l10n, std::size_t index) {
  using Name = QString (AppLocalizations::*)() const;
  // Holds member functions rather than finished texts: the table is built once, while each call
  // asks the given localizations and so follows a language change.
  static const std::pair<const char*, Name> kNames[] = {
      {"tomato", &AppLocalizations::entityColorTomato},
      {"tangerine", &AppLocalizations::entityColorTangerine},
      {"banana", &AppLocalizations::entityColorBanana},
      {"basil", &AppLocalizations::entityColorBasil},
      {"sage", &AppLocalizations::entityColorSage},
      {"peacock", &AppLocalizations::entityColorPeacock},
      {"blueberry", &AppLocalizations::entityColorBlueberry},
      {"lavender", &AppLocalizations::entityColorLavender},
      {"grape", &AppLocalizations::entityColorGrape},
      {"flamingo", &AppLocalizations::entityColorFlamingo},
      {"graphite", &AppLocalizations::entityColorGraphite},
  };
  const QLatin1String key(EntityFlavours::kColorKeys[index].key);
  for (const auto& [known, name] : kNames)
    if (key == QLatin1String(known)) return (l10n.*name)();
  return key;
}

// The key a tap on `key` reports: none when it is the chosen one.
std::optional<QString> tappedKey(const std::optional<QString>& selected, const QString& key) {
  // With "sage" chosen, a tap on "sage" reports none and a tap on "basil" reports "basil". With
  // nothing chosen the comparison is false, so the tapped key is reported.
  if (selected == key) return std::nullopt;
  return key;
}

}  // namespace

void FlavourSelector::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
}

EntityIconSelector::EntityIconSelector(Options options, QWidget* parent)
    : FlavourSelector(parent), m_options(std::move(options)) {
  auto* layout = new FlowLayout(kFlavourSpacing, kFlavourSpacing, this);
  for (const auto& flavour : EntityFlavours::kIconKeys) {
    const QString key = QString::fromLatin1(flavour.key);
    auto* button = new VellIconButton({.icon = QString::fromLatin1(flavour.glyph)});
    button->setObjectName(key);
    layout->addWidget(button);
    // Both lists grow in the same turn and share their indexes: this one takes the new options in
    // rebuild, while m_buttons exposes the wells inside through the base class.
    m_iconButtons.push_back(button);
    m_buttons.push_back(button->well());
  }
  rebuild();
}

void EntityIconSelector::setOptions(Options options) {
  m_options = std::move(options);
  rebuild();
}

std::optional<QString> EntityIconSelector::chosenKey() const {
  // A selected key that the table does not hold counts as no choice, just as rebuild then marks no
  // button.
  for (const auto& flavour : EntityFlavours::kIconKeys)
    if (m_options.selectedIconKey == QLatin1String(flavour.key)) return m_options.selectedIconKey;
  return std::nullopt;
}

void EntityIconSelector::rebuild() {
  // Made before it sits under the page's language, it is named once it is shown.
  const LocalizationScope* scope = LocalizationScope::find(this);
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  const QColor tint = m_options.color.value_or(colors.primary);
  for (std::size_t i = 0; i < m_iconButtons.size(); ++i) {
    const QString key = QString::fromLatin1(EntityFlavours::kIconKeys[i].key);
    const bool chosen = m_options.selectedIconKey == key;
    VellIconButton::Options button;
    button.icon = QString::fromLatin1(EntityFlavours::kIconKeys[i].glyph);
    button.iconSize = 20;
    button.iconColor = chosen ? tint : colors.onSurface;
    // The chosen button gets its tint at 25 % behind the glyph, the others the on-surface colour
    // at 15 %.
    button.decoration =
        circleDecoration(withOpacity(chosen ? tint : colors.onSurface, chosen ? 0.25 : 0.15));
    // The key is captured by value because the loop's variable is gone by the time of a tap. The
    // selected key is read from m_options at that time, so the tap is compared with the latest
    // choice.
    button.onPressed = [this, key] {
      if (m_options.onChanged) m_options.onChanged(tappedKey(m_options.selectedIconKey, key));
    };
    button.selected = chosen;
    m_iconButtons[i]->setOptions(std::move(button));
    // Named without a tip: the glyphs speak for themselves to those who see them.
    if (scope) m_iconButtons[i]->well()->setAccessibleName(iconName(scope->localizations(), i));
  }
}

EntityColorSelector::EntityColorSelector(Options options, QWidget* parent)
    : FlavourSelector(parent), m_options(std::move(options)) {
  auto* layout = new FlowLayout(kFlavourSpacing, kFlavourSpacing, this);
  for (const auto& flavour : EntityFlavours::kColorKeys) {
    // The swatch keeps the colour it is built with; rebuild changes only the well around it.
    auto* button = new VellWell(new ColorSwatch(flavour.primary()));
    button->setObjectName(QString::fromLatin1(flavour.key));
    layout->addWidget(button);
    m_buttons.push_back(button);
  }
  rebuild();
}

void EntityColorSelector::setOptions(Options options) {
  m_options = std::move(options);
  rebuild();
}

std::optional<QString> EntityColorSelector::chosenKey() const {
  // The key must also be found in the colour table, so an unknown one is reported as none.
  if (m_options.selectedColorKey && EntityFlavours::colorForKey(*m_options.selectedColorKey))
    return m_options.selectedColorKey;
  return std::nullopt;
}

void EntityColorSelector::rebuild() {
  const LocalizationScope* scope = LocalizationScope::find(this);
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  const QColor onSurface = colors.onSurface;
  for (std::size_t i = 0; i < m_buttons.size(); ++i) {
    const QString key = QString::fromLatin1(EntityFlavours::kColorKeys[i].key);
    const bool chosen = m_options.selectedColorKey == key;
    VellWell::Options well;
    // The swatch covers the middle of this fill, so only the rim is seen: solid for the chosen
    // colour, faint for the others.
    well.decoration = circleDecoration(chosen ? onSurface : withOpacity(onSurface, 0.15));
    well.onTap = [this, key] {
      if (m_options.onChanged) m_options.onChanged(tappedKey(m_options.selectedColorKey, key));
    };
    well.selected = chosen;
    m_buttons[i]->setOptions(std::move(well));
    // The chosen colour's ring is the on-surface ink, as the focus ring would be.
    FocusRing::setColor(m_buttons[i], colors.primary);
    // Without a localization scope the name is left alone; the rebuild on show sets it once the
    // selector sits under one.
    if (scope) m_buttons[i]->setAccessibleName(colorName(scope->localizations(), i));
  }
}

}  // namespace meridale
