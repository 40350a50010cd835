/*
 * Shows the brightness setting as three joined buttons and keeps them in step with a
 * ThemeModeController found among the page's ancestors. The controller is looked up and the
 * content built on show, when the page has its place in the widget tree. A click sets the
 * controller's mode; both the click and the controller's change signal lead to select(), which
 * checks the button of the current mode. A language change builds the content anew and swaps it
 * in, keeping the controller.
 */
#include "app/pages/settings/appearance_settings_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/settings_tiles/vell_settings_tile.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

namespace {

constexpr double kToggleRadius = 6;
constexpr double kToggleIconSize = 18;
constexpr int kTilePadding = 16;
constexpr int kToggleGap = 8;

}  // namespace

BrightnessToggle::BrightnessToggle(ThemeMode mode, QString icon, Edge edge, QWidget* parent)
    : QAbstractButton(parent), m_mode(mode), m_icon(std::move(icon)), m_edge(edge) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  // Focus comes by Tab alone, so a mouse click does not move it here.
  setFocusPolicy(Qt::TabFocus);
}

// The flag is read by paintEvent, so each change of it has to ask for a repaint.
void BrightnessToggle::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void BrightnessToggle::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void BrightnessToggle::paintEvent(QPaintEvent*) {
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn half a pixel inside the edge, so the 1 px outline falls on whole pixels and is not
  // clipped.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Only the outer corners of the group are round; a middle button gets 0 on both sides and joins
  // its neighbours flush.
  const double start = m_edge == Edge::start ? kToggleRadius : 0;
  const double end = m_edge == Edge::end ? kToggleRadius : 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Start and end follow the reading direction: in a right-to-left layout the start button stands
  // rightmost, so it gets left 0 and right 6.
  const double left = rtl ? end : start;
  const double right = rtl ? start : end;
  const QPainterPath shape = Shapes::roundedRect(box, {left, right, right, left});
  // The checked fill wins over hover and press, so the selected button looks the same under the
  // pointer.
  if (isChecked())
    painter.fillPath(shape, withOpacity(colors.primary, 0.12));
  else if (m_hovered || isDown())
    painter.fillPath(shape, withOpacity(colors.onSurface, 0.04));
  painter.setPen(QPen(withOpacity(colors.onSurface, 0.12), 1));
  painter.drawPath(shape);
  // Centres the icon: a button 40 px wide places it at 20 - 9 = 11.
  const QRectF icon(
      QPointF(width() / 2.0 - kToggleIconSize / 2, height() / 2.0 - kToggleIconSize / 2),
      QSizeF(kToggleIconSize, kToggleIconSize));
  MaterialIcon::paint(painter, m_icon, icon, isChecked() ? colors.primary : colors.onSurface);
}

AppearanceSettingsPage::AppearanceSettingsPage(Box& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

// The screen view is logged on the first show only, though the page may be hidden and shown again.
void AppearanceSettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_logged) {
    m_logged = true;
    startDetached(StatService::logScreenView("AppearanceSettingsPage", "Appearance Settings"));
  }
  // Once the content exists, later shows stop here, so neither the connection nor the content is
  // made a second time.
  if (m_content) return;
  m_themeMode = AncestorLookup::find<ThemeModeController>(this);
  if (m_themeMode) connect(m_themeMode, &ThemeModeController::changed, this, [this] { select(); });
  build();
}

void AppearanceSettingsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Before the first build there is nothing to translate; showEvent will build in the language
  // current by then.
  if (event->type() == QEvent::LanguageChange && m_content) build();
}

void AppearanceSettingsPage::build() {
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const AppTheme& theme = ThemeProvider::themeOf(this);

  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(0);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* title = new QLabel(l10n.settingsBrightnessTitle());
  title->setFont(theme.bodyMedium.font(theme.fontFamily));
  text->addWidget(title);
  auto* description = new QLabel(l10n.settingsBrightnessDescription());
  QFont small = theme.bodyMedium.font(theme.fontFamily);
  small.setPixelSize(12);
  description->setFont(small);
  description->setWordWrap(true);
  QPalette palette = description->palette();
  palette.setColor(QPalette::WindowText, withOpacity(theme.colors.onSurface, 0.7));
  description->setPalette(palette);
  text->addWidget(description);
  rowLayout->addLayout(text, 1);
  rowLayout->addSpacing(kToggleGap);

  struct ToggleRow {
    ThemeMode mode;
    const char* icon;
    QString tooltip;
    BrightnessToggle::Edge edge;
  };
  // The order here is the order on screen and has to agree with the edges, or round corners would
  // appear inside the group.
  const std::array<ToggleRow, 3> rows{
      ToggleRow{ThemeMode::light, "light_mode", l10n.settingsLightMode(),
                BrightnessToggle::Edge::start},
      ToggleRow{ThemeMode::dark, "dark_mode", l10n.settingsDarkMode(),
                BrightnessToggle::Edge::middle},
      ToggleRow{ThemeMode::system, "brightness_auto", l10n.settingsSystemBrightness(),
                BrightnessToggle::Edge::end}};
  auto* group = new QHBoxLayout;
  group->setSpacing(0);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* toggle = new BrightnessToggle(rows[i].mode, rows[i].icon, rows[i].edge);
    toggle->setToolTip(rows[i].tooltip);
    toggle->setAccessibleName(rows[i].tooltip);
    // Copied for the handler, because `rows` is gone once build() returns.
    const ThemeMode mode = rows[i].mode;
    connect(toggle, &QAbstractButton::clicked, this, [this, mode] {
      // Pressing the selected button sets its mode again.
      if (m_themeMode) m_themeMode->setMode(mode);
      // Qt flips a checkable button by itself on a click, so pressing the selected one would leave
      // it unchecked. Setting the checks again here restores them without relying on the
      // controller to report a change.
      select();
    });
    // Replaces the pointer to the previous build's button, so select() reaches only the new ones.
    m_toggles[i] = toggle;
    group->addWidget(toggle);
  }
  rowLayout->addLayout(group);

  QWidget* page = settingsPageFrame(
      m_settings, std::nullopt, l10n.settingsAppearanceTitle(),
      new VellSettingsTile(row, QMargins(kTilePadding, kTilePadding, kTilePadding, kTilePadding)),
      settingsHubTarget(l10n));
  if (m_content) {
    layout()->replaceWidget(m_content, page);
    m_content->deleteLater();
  } else {
    layout()->addWidget(page);
  }
  m_content = page;
  // New buttons start unchecked, so the current mode has to be applied after every build.
  select();
}

// Without a controller every button ends up unchecked. setChecked does not emit clicked, so this
// cannot set a mode in turn.
void AppearanceSettingsPage::select() {
  for (BrightnessToggle* toggle : m_toggles)
    if (toggle) toggle->setChecked(m_themeMode && toggle->mode() == m_themeMode->mode());
}

// Answers from the buttons and not from the controller, so it gives nullopt before the first build
// and when no controller was found.
std::optional<ThemeMode> AppearanceSettingsPage::selectedMode() const {
  for (const BrightnessToggle* toggle : m_toggles)
    if (toggle && toggle->isChecked()) return toggle->mode();
  return std::nullopt;
}

}  // namespace meridale
