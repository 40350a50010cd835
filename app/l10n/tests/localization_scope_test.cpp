/*
 * Checks that a LocalizationScope set on a widget serves that widget and those below it with one
 * catalogue. AppLocalizations::of() searches upwards from the widget it is given, so the tests
 * build short parent chains and ask at the bottom. When the resolved locale changes, the scope
 * loads the new catalogue, tells the tree through Qt's LanguageChange event, emits changed and
 * sets the layout direction. The scopes are created with new and belong to their widget, which
 * ends them.
 */
#include "app/l10n/localization_scope.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QWidget>
#include "app/l10n/tests/test_locale.h"
#include "tests/support/qt_printers.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "packages/tamsel/errors.h"

using namespace meridale;

namespace {

// Counts the language changes a widget deep in the tree is told of, and reads its text then.
class ScopedLabel : public QWidget {
 public:
  using QWidget::QWidget;
  int changes = 0;
  QString text;

 protected:
  // The text is read during the event itself, which shows that the new catalogue is already in
  // place when the widgets are told.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) {
      ++changes;
      text = AppLocalizations::of(this).settingsLanguageTitle();
    }
    QWidget::changeEvent(event);
  }
};

// Without a scope above it, a widget gets an error and no silent English default.
TEST(LocalizationScopeTest, OfFailsWithoutAScope) {
  QWidget orphan;
  EXPECT_THROW(AppLocalizations::of(&orphan), BadStateError);
}

TEST(LocalizationScopeTest, WidgetsBelowFindTheResolvedCatalogue) {
  const ScopedPreferredLocales platform({test::locale("pt_BR")});
  // Parents are declared before their children, so the children on the stack are destroyed first
  // and the parent does not try to delete them.
  QWidget root;
  QWidget page(&root);
  ScopedLabel label(&page);
  auto* scope = new LocalizationScope(&root, std::nullopt);
  EXPECT_EQ(scope->locale().toString(), "pt");
  EXPECT_EQ(AppLocalizations::of(&label).localeName(), "pt");
  EXPECT_EQ(AppLocalizations::of(&root).localeName(), "pt");
  EXPECT_EQ(scope->toolkit().backButtonTooltip(), "Voltar");

  // An inner scope (an off-screen renderer's) wins below it.
  new LocalizationScope(&page, test::locale("en_GB"));
  EXPECT_EQ(AppLocalizations::of(&label).localeName(), "en_GB");
}

TEST(LocalizationScopeTest, AChangedLocaleReloadsTellsTheTreeAndSetsTheDirection) {
  QWidget root;
  QWidget page(&root);
  ScopedLabel label(&page);
  auto* scope = new LocalizationScope(&root, test::locale("de"));
  QSignalSpy changed(scope, &LocalizationScope::changed);
  EXPECT_EQ(root.layoutDirection(), Qt::LeftToRight);

  scope->setLocale(test::locale("ar"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(label.changes, 1);
  EXPECT_EQ(label.text, QString::fromUtf8("اللغة"));
  EXPECT_EQ(AppLocalizations::of(&label).localeName(), "ar");
  EXPECT_EQ(scope->textDirection(), Qt::RightToLeft);
  // Only root carries the scope; the label two levels down takes its direction from there.
  EXPECT_EQ(label.layoutDirection(), Qt::RightToLeft);

  // A choice that resolves to the same locale changes nothing.
  scope->setLocale(test::locale("ar_EG"));
  // ar_EG resolves to ar, which is already loaded, so the signal count stays at one.
  EXPECT_EQ(changed.count(), 1);
  scope->setLocale(test::locale("ur"));
  EXPECT_EQ(label.layoutDirection(), Qt::RightToLeft);
  scope->setLocale(test::locale("he"));
  EXPECT_EQ(label.layoutDirection(), Qt::RightToLeft);
  scope->setLocale(test::locale("ja"));
  EXPECT_EQ(label.layoutDirection(), Qt::LeftToRight);
}

TEST(LocalizationScopeTest, FollowsThePlatformWhenNoLocaleIsChosen) {
  std::optional<ScopedPreferredLocales> platform(std::in_place,
                                                 QList<AppLocale>{test::locale("fr")});
  QWidget root;
  auto* scope = new LocalizationScope(&root, std::nullopt);
  QSignalSpy changed(scope, &LocalizationScope::changed);
  // emplace() destroys the old override before it makes the new one, so the two never overlap. The
  // event that would announce the change is sent by hand below.
  platform.emplace(QList<AppLocale>{test::locale("sv_SE")});
  QEvent localeChange(QEvent::LocaleChange);
  QCoreApplication::sendEvent(&root, &localeChange);
  EXPECT_EQ(scope->locale().toString(), "sv");
  EXPECT_EQ(changed.count(), 1);

  scope->setLocale(test::locale("de"));
  platform.emplace(QList<AppLocale>{test::locale("fi")});
  QCoreApplication::sendEvent(&root, &localeChange);
  EXPECT_EQ(scope->locale().toString(), "de") << "a chosen locale ignores the platform";
}

TEST(LocalizationScopeTest, TheRootScopeInstallsQtsTranslationsForItsLanguage) {
  // Taken before any scope installs a translator, this is the text that must come back later.
  const QString english = QCoreApplication::translate("QPlatformTheme", "Cancel");
  {
    QWidget root;
    auto* scope =
        new LocalizationScope(&root, test::locale("de"), LocalizationScope::QtTranslation::install);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    scope->setLocale(test::locale("fr"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuler");
    // English has to remove the French translator, or "Annuler" would remain.
    scope->setLocale(test::locale("en_GB"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), english);
    // Back to German, so that a translator is in place when root is destroyed. After en_GB the
    // last check would pass even if the scope left its translator behind.
    scope->setLocale(test::locale("de"));
  }
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), english)
      << "the translator leaves with its scope";
}

}  // namespace
