/*
 * Mounts the wrapper in a real window over a settings box in a temporary directory and checks the
 * menus, their shortcuts and intents, tray mode, the labels in several languages and the painted
 * bar. The fixture equips the root widget with a theme, an action map and a localization scope,
 * which a wrapper below it finds on its way up. The mapped actions just append a word to raised,
 * so the tests can compare which intents arrived and in what order.
 */
#include "app/system_menu/system_menu_bar_wrapper.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/routing/app_routes.h"
#include "app/routing/navigator_key.h"
#include "app/routing/router_view.h"
#include "app/ui/intents/intent_actions.h"
#include "app/ui/intents/shell_intents.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "platform/box_store/box_store.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

// One line per menu item: its text and shortcut, "---" for a separator.
QStringList itemsOf(QMenu* menu) {
  QStringList items;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      items << "---";
      continue;
    }
    // Portable text spells the keys the same way on each platform, so the expected strings hold
    // everywhere. An item without a shortcut gives an empty string here and is listed without
    // brackets.
    const QString shortcut = action->shortcut().toString(QKeySequence::PortableText);
    items << (shortcut.isEmpty() ? action->text() : action->text() + " [" + shortcut + "]");
  }
  return items;
}

class SystemMenuBarWrapperTest : public ::testing::Test {
 protected:
  SystemMenuBarWrapperTest() {
    AncestorLookup::provide(&root, &theme);
    actions = new IntentActions(&root);
    actions->setAction<OpenSettingsIntent>([this](const auto&) { raised << "settings"; });
    actions->setAction<NewPersonOrPlaceIntent>([this](const auto&) { raised << "new"; });
    actions->setAction<CheckForUpdatesIntent>([this](const auto&) { raised << "updates"; });
    actions->setAction<CheckWhatsNewIntent>([this](const auto&) { raised << "whats new"; });
    actions->setAction<ReportAnIssueIntent>([this](const auto&) { raised << "issue"; });
    scope = new LocalizationScope(&root, AppLocale(u"en"));
    root.resize(400, 760);
    new QVBoxLayout(&root);
    // Without margins the bar starts at root's own corner, so a point in the bar has the same
    // coordinates in a picture of root. The pixel check in the last test relies on this.
    root.layout()->setContentsMargins(0, 0, 0, 0);
  }

  SystemMenuBarWrapper& mount(QWidget* child, SystemMenuBarWrapper::Items items = {}) {
    wrapper = new SystemMenuBarWrapper(child, *settingsBox, items);
    root.layout()->addWidget(wrapper);
    root.show();
    root.activateWindow();
    // Key clicks reach shortcuts only in an active window, and activation may take a while, so
    // tests must not send keys before this wait ends.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
    return *wrapper;
  }

  void setTrayMode(bool on) {
    // Writes to the same box the wrapper listens to and runs the task to its end, so a test can
    // look at the bar straight afterwards.
    test::runTask(SettingsBox(*settingsBox).set(SettingsBox::kShowInSystemTray, on));
  }

  // The order of these members matters: the store needs the directory and the box needs the store.
  // Destruction runs backwards, so root deletes the mounted wrapper while the box it listens to
  // still exists.
  QTemporaryDir dir;
  BoxStore boxes{dir.path()};
  Box* settingsBox = test::runTask(boxes.openBox(SettingsBox::kBoxName));
  QWidget root;
  ThemeProvider theme{getDarkTheme(0)};
  IntentActions* actions;
  LocalizationScope* scope;
  // Null until mount() is called; the test that builds its own wrapper leaves it so.
  SystemMenuBarWrapper* wrapper = nullptr;
  QStringList raised;
};

TEST_F(SystemMenuBarWrapperTest, MenusHoldTheirItemsInOrderWithCatalogueLabels) {
  auto* bar = mount(new QWidget).menuBar();
  QStringList titles;
  for (QAction* menu : bar->actions()) titles << menu->text();
  EXPECT_EQ(titles, QStringList({"Meridale", "File", "Window", "Help"}));
  const QList<QAction*> menus = bar->actions();
  EXPECT_EQ(itemsOf(menus[0]->menu()),
            QStringList({"About Meridale", "Check for updates...", "---", "Settings... [Ctrl+,]",
                         "---", "Quit [Ctrl+Q]"}));
  EXPECT_EQ(itemsOf(menus[1]->menu()), QStringList({"New person or place [Ctrl+N]"}));
  EXPECT_EQ(itemsOf(menus[2]->menu()), QStringList({"Minimize [Ctrl+M]"}));
  EXPECT_EQ(itemsOf(menus[3]->menu()), QStringList({"Report an Issue", "What's new in Meridale"}));

  // Triggers the items of the first and last menu in order. About and Quit are passed over because
  // they raise no intent: one goes to the router, the other asks the application to quit.
  for (int menu : {0, 3})
    for (QAction* item : menus[menu]->menu()->actions())
      if (!item->isSeparator() && item->text() != "About Meridale" && item->text() != "Quit")
        item->trigger();
  EXPECT_EQ(raised, QStringList({"updates", "settings", "issue", "whats new"}));
}

TEST_F(SystemMenuBarWrapperTest, ItemsWithNothingToAnswerAreLeftOut) {
  // No update feed and no support address: a package manager updates, nobody takes reports.
  auto* bar = mount(new QWidget, {.checkForUpdates = false, .reportIssue = false}).menuBar();
  const QList<QAction*> menus = bar->actions();
  EXPECT_EQ(itemsOf(menus[0]->menu()),
            QStringList({"About Meridale", "---", "Settings... [Ctrl+,]", "---", "Quit [Ctrl+Q]"}));
  EXPECT_EQ(itemsOf(menus[3]->menu()), QStringList({"What's new in Meridale"}));
  // Sends the label pass over a wrapper whose two optional items are null. It has to skip them and
  // leave the help menu with its single entry.
  scope->setLocale(AppLocale(u"de"));
  EXPECT_EQ(itemsOf(menus[3]->menu()).size(), 1);
}

TEST_F(SystemMenuBarWrapperTest, ShortcutsRaiseIntentsFromAFocusedTextFieldAlsoInTrayMode) {
  auto* field = new QLineEdit;
  mount(field);
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(raised, QStringList({"settings", "new"}));
  // An empty field shows that the keys were taken as shortcuts and did not arrive as typed text.
  EXPECT_TRUE(field->text().isEmpty());

  setTrayMode(true);
  EXPECT_FALSE(wrapper->menuBar()->isVisible());
  // The bar is hidden now, but the wrapper holds the action as well, so the shortcut still fires
  // and adds a third entry to the two from above.
  QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(raised.size(), 3);
  setTrayMode(false);
  EXPECT_TRUE(wrapper->menuBar()->isVisible());
}

TEST_F(SystemMenuBarWrapperTest, LabelsArriveOnceTheWrapperIsBelowAScopeAndAboutOpensTheRoute) {
  // Built without a parent, so there is no scope above it and its titles are empty. Adding it to
  // the layout makes root its parent. Root is never shown in this test, so the labels come from
  // the parent change and not from a show event.
  auto* early = new SystemMenuBarWrapper(new QWidget, *settingsBox);
  EXPECT_TRUE(early->menuBar()->actions().front()->text().isEmpty());
  root.layout()->addWidget(early);
  EXPECT_EQ(early->menuBar()->actions().front()->text(), "Meridale");

  // An intent no map answers goes nowhere, quietly.
  QWidget lonely;
  EXPECT_FALSE(IntentActions::maybeInvoke(&lonely, OpenSettingsIntent{}));
  EXPECT_TRUE(IntentActions::maybeInvoke(early, OpenSettingsIntent{}));

  RouteGuardValues onboarded{.onboarded = true,
                             .isAuthenticated = true,
                             .hasAccount = true,
                             .hasUser = true,
                             .currentUser = AuthUser{.uid = "u1", .emailVerified = true}};
  Router router(appRouterConfig("/home", [&] { return onboarded; }));
  RouterView view(router, nullptr, &navigatorKey());
  // The first item of the first menu is About. Its handler takes the router from router() and goes
  // to a route by name, so the test sets up a router and a view first and then reads the path that
  // the name led to.
  early->menuBar()->actions().front()->menu()->actions().front()->trigger();
  EXPECT_EQ(router.currentLocation(), "/settings/about");
}

TEST_F(SystemMenuBarWrapperTest, ALanguageChangeRebuildsEveryLabel) {
  auto* bar = mount(new QWidget).menuBar();
  // Wipe the texts, so only a rebuild can bring them back.
  QStringList before;
  for (QAction* menu : bar->actions()) {
    before << menu->text();
    menu->setText(QString());
    for (QAction* item : menu->menu()->actions()) item->setText(QString());
  }
  // Nothing waits for events after this call: the labels must be back by the time it returns.
  scope->setLocale(AppLocale(u"ar"));
  QStringList after;
  for (QAction* menu : bar->actions()) {
    after << menu->text();
    for (QAction* item : menu->menu()->actions())
      if (!item->isSeparator()) EXPECT_FALSE(item->text().isEmpty());
  }
  // Arabic has texts of its own for the menus.
  EXPECT_NE(after, before);
}

TEST_F(SystemMenuBarWrapperTest, InWindowBarWithItsFirstMenuOpen) {
  auto* bar = mount(new QWidget).menuBar();
  QMenu* first = bar->actions().front()->menu();
  // Making a title the active action of a menu bar also opens its menu.
  bar->setActiveAction(bar->actions().front());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
  // The open menu is a separate window and is missing from root's picture. Its own picture is
  // painted in afterwards, with its global position mapped into root's coordinates.
  QImage shot = root.grab().toImage();
  {
    QPainter painter(&shot);
    painter.drawPixmap(root.mapFromGlobal(first->pos()), first->grab());
  }
  test::saveScreenshot(shot, "system_menu_bar_first_menu");
  const AppTheme& colours = ThemeProvider::themeOf(wrapper);
  // Samples the bar near its right end, past the last title, where only the background is painted:
  // in a bar 400 wide, x is 398.
  EXPECT_EQ(shot.pixelColor(bar->width() - 2, bar->height() / 2), colours.colors.surfaceContainer);
  EXPECT_GT(first->width(), 100);
  first->close();
}

}  // namespace
}  // namespace meridale
