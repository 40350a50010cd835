/*
 * Builds the menus once, with empty texts, and leaves what can change to three apply functions:
 * labels from the localization scope, visibility from the tray setting, font and colours from the
 * theme. event() repeats the label and theme passes because both search the widget's ancestors,
 * which may not be there yet during construction. The tray pass depends on the settings box alone.
 * Items raise intents from this widget, except About, Quit and Minimize, which act directly.
 */
#include "app/system_menu/system_menu_bar_wrapper.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/routing/navigator_key.h"
#include "app/routing/router.h"
#include "app/services/crash_reporting/distribution_channel.h"
#include "app/ui/intents/intent_actions.h"
#include "app/ui/intents/shell_intents.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/errors.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr const char* kAboutRouteName = "about";
constexpr int kMenuFontPx = 13;

}  // namespace

SystemMenuBarWrapper::SystemMenuBarWrapper(QWidget* child, Box& settings, Items items,
                                           QWidget* parent)
    : QWidget(parent), m_settings(settings), m_child(child), m_bar(new QMenuBar(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // As the layout's menu bar it takes its height from the top of the wrapper, and a hidden bar
  // takes none, so child fills the whole area in tray mode.
  layout->setMenuBar(m_bar);
  layout->addWidget(child);

  // The search for an action map starts at this widget when the item is triggered, not when it is
  // built, so the wrapper can be placed in its tree later.
  const auto raise = [this](auto intent) {
    return [this, intent] { IntentActions::maybeInvoke(this, intent); };
  };
  m_appMenu = m_bar->addMenu(QString());
  m_about = addItem(m_appMenu, {}, [this] { openAbout(); });
  // Store builds get their updates from the store; without a feed a package manager does.
  if (!isFromStore(distributionChannel) && items.checkForUpdates)
    m_checkForUpdates = addItem(m_appMenu, {}, raise(CheckForUpdatesIntent{}));
  m_appMenu->addSeparator();
  m_settingsItem =
      addItem(m_appMenu, QKeySequence(Qt::CTRL | Qt::Key_Comma), raise(OpenSettingsIntent{}));
  m_appMenu->addSeparator();
  m_quit = addItem(m_appMenu, QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QApplication::quit(); });

  m_fileMenu = m_bar->addMenu(QString());
  m_newPersonOrPlace =
      addItem(m_fileMenu, QKeySequence(Qt::CTRL | Qt::Key_N), raise(NewPersonOrPlaceIntent{}));

  m_windowMenu = m_bar->addMenu(QString());
  m_minimize = addItem(m_windowMenu, QKeySequence(Qt::CTRL | Qt::Key_M),
                       [this] { window()->showMinimized(); });

  m_helpMenu = m_bar->addMenu(QString());
  // m_reportIssue stays null when its item is left out, as m_checkForUpdates does above;
  // applyLabels() has to test both.
  if (items.reportIssue) m_reportIssue = addItem(m_helpMenu, {}, raise(ReportAnIssueIntent{}));
  m_whatsNew = addItem(m_helpMenu, {}, raise(CheckWhatsNewIntent{}));

  // The listener reports later writes, not the present value, so the stored mode is applied once
  // by hand right after. Passing this as context ends the listening with the widget.
  m_settings.listen({SettingsBox::kShowInSystemTray.key}, this, [this] { applyTrayMode(); });
  applyTrayMode();
  applyLabels();
  applyTheme();
}

QAction* SystemMenuBarWrapper::addItem(QMenu* menu, const QKeySequence& shortcut,
                                       std::function<void()> run) {
  // The text stays empty until applyLabels() sets it. A new item therefore needs a line there too,
  // or it shows up blank.
  QAction* action = menu->addAction(QString());
  connect(action, &QAction::triggered, this, std::move(run));
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::ApplicationShortcut);
    // Held by this view too, so the shortcut works while the bar is hidden or global.
    addAction(action);
  }
  return action;
}

void SystemMenuBarWrapper::openAbout() {
  try {
    // A BadStateError must not leave this function, since it runs inside a slot and Qt does not
    // support exceptions passing through its signal delivery. The click then has no effect but the
    // log entry.
    router().goNamed(kAboutRouteName);
  } catch (const BadStateError& error) {
    VellLogger::warning<SystemMenuBarWrapper>(
        "Could not open the about page.",
        {.data = nlohmann::ordered_json{{"error", error.what()}}});
  }
}

bool SystemMenuBarWrapper::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::LanguageChange:
    case QEvent::ParentChange:
      applyLabels();
      applyTheme();
      break;
    case QEvent::Show:
      // A wrapper placed into its tree through a parent of its own sees no change of parent.
      applyLabels();
      applyTheme();
      break;
    default:
      break;
  }
  // The cases above only react to the event; it still goes on to QWidget, whose own handling would
  // otherwise be lost.
  return QWidget::event(event);
}

void SystemMenuBarWrapper::applyLabels() {
  // Until the wrapper sits below a localization scope its items have no text yet.
  const LocalizationScope* scope = LocalizationScope::find(this);
  if (!scope) return;
  const AppLocalizations& l10n = scope->localizations();
  m_appMenu->setTitle(l10n.appName());
  m_about->setText(l10n.shellMenuAbout());
  if (m_checkForUpdates) m_checkForUpdates->setText(l10n.shellMenuCheckForUpdates());
  m_settingsItem->setText(l10n.shellMenuSettings());
  m_quit->setText(l10n.servicesUiQuit());
  m_fileMenu->setTitle(l10n.shellMenuFile());
  m_newPersonOrPlace->setText(l10n.shellMenuNewPersonOrPlace());
  m_windowMenu->setTitle(l10n.shellMenuWindow());
  m_minimize->setText(l10n.shellMenuMinimize());
  m_helpMenu->setTitle(l10n.shellMenuHelp());
  if (m_reportIssue) m_reportIssue->setText(l10n.shellMenuReportIssue());
  m_whatsNew->setText(l10n.shellMenuWhatsNew());
}

void SystemMenuBarWrapper::applyTrayMode() {
  const bool trayMode = m_settings.get(SettingsBox::kShowInSystemTray, false);
  // A global menu would stay on the desktop's panel; in tray mode there is no bar at all.
  m_bar->setNativeMenuBar(!trayMode);
  m_bar->setVisible(!trayMode);
}

void SystemMenuBarWrapper::applyTheme() {
  // The in-window bar wears the application's colours and font; a global one ignores them.
  disconnect(m_themeChanges);
  // This function runs again on each show and from the very signal connected here, so the old
  // connection is dropped first. Otherwise connections would pile up and one theme change would
  // run it several times. Looking the provider up anew also follows the wrapper into another tree.
  if (auto* provider = AncestorLookup::find<ThemeProvider>(this))
    m_themeChanges = connect(provider, &ThemeProvider::changed, this, [this] { applyTheme(); });
  const AppTheme& theme = ThemeProvider::themeOf(this);
  QFont font(theme.fontFamily);
  font.setPixelSize(kMenuFontPx);
  // Starting from the bar's present palette keeps the roles that are not set below.
  QPalette colours = m_bar->palette();
  colours.setColor(QPalette::Window, theme.colors.surfaceContainer);
  colours.setColor(QPalette::Base, theme.colors.surfaceContainerHigh);
  colours.setColor(QPalette::Button, theme.colors.surfaceContainer);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    colours.setColor(role, theme.colors.onSurface);
  colours.setColor(QPalette::Highlight, theme.colors.primaryContainer);
  colours.setColor(QPalette::HighlightedText, theme.colors.onPrimaryContainer);
  // setColor without a group writes the active, inactive and disabled colours alike, so these two
  // lines must come after the loop or it would overwrite them.
  colours.setColor(QPalette::Disabled, QPalette::WindowText, theme.colors.onSurfaceVariant);
  colours.setColor(QPalette::Disabled, QPalette::Text, theme.colors.onSurfaceVariant);
  m_bar->setFont(font);
  m_bar->setPalette(colours);
  // Menus are windows of their own, and by default Qt does not pass a parent's font and palette on
  // to windows, so each menu is given both.
  for (QMenu* menu : {m_appMenu, m_fileMenu, m_windowMenu, m_helpMenu}) {
    menu->setFont(font);
    menu->setPalette(colours);
  }
}

}  // namespace meridale
