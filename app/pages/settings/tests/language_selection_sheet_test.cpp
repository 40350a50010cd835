/*
 * Checks the language sheet at two levels: the filter that turns a typed query into rows, and the
 * sheet itself over a window, with its search field, closing note and choice of language. Typed
 * text is trimmed and lowered into a query, the query gives the rows, and the sheet shows them. A
 * choice goes to the locale controller, from which the sheet and the page behind it are redrawn.
 * The sheet moves by the fixture's clock, so a test has to advance that clock for it to rise or
 * close.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "app/l10n/app_localizations.h"
#include "app/l10n/tests/test_locale.h"
#include "app/pages/onboarding/tests/onboarding_fixture.h"
#include "app/pages/settings/language_selection_sheet.h"
#include "app/pages/settings/language_settings_page.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

// The name the list is sorted by: the English one, or the displayed one for a choice that has no
// English name.
QString sortNameOf(LocalePreference choice, const AppLocalizations& l10n) {
  return choice.englishName().value_or(choice.displayName(l10n));
}

struct LanguageSheetTest : test::OnboardingFixture {
  LanguageSheetTest() { window.resize(400, 760); }

  const AppLocalizations& english() const { return scope->localizations(); }

  // Opens the sheet over the window and lets it rise.
  LanguageSelectionSheet* open(QString contactEmail = "hello@example.com") {
    show(new QWidget);
    // The task ends when the sheet has closed. It is kept in the fixture so that it lives as long
    // as the sheet, and a test that closes the sheet can wait for it.
    closed.emplace(LanguageSelectionSheet::show(&window, {.localeController = &locale,
                                                          .contactEmail = contactEmail,
                                                          .openUrl = [this](const QUrl& url) {
                                                            opened.push_back(url);
                                                            return true;
                                                          }}));
    // Steps the clock by the whole entry animation, so the sheet stands in place without real
    // waiting.
    clock.advance(StupidBottomSheet::kEnterMs);
    settle();
    return window.findChild<LanguageSelectionSheet*>();
  }
  void settle() {
    // Handling one event may post another, so a single round could leave work behind.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  void type(LanguageSelectionSheet* sheet, const QString& text) {
    sheet->searchField()->setText(text);
    settle();
  }

  std::optional<QCoro::Task<>> closed;
  std::vector<QUrl> opened;
};

TEST_F(LanguageSheetTest, QueriesGiveTheRowsOfTheirTrimmedLowerCaseForm) {
  // An empty query lets everything through: the system row and 51 languages.
  const LanguageRows all = filterLanguages(languageQuery(""), english());
  EXPECT_TRUE(all.showSystem);
  EXPECT_EQ(all.languages.size(), 51u);
  EXPECT_TRUE(all.showClosingNote());
  // Compares each name with the one before it; equal names are allowed.
  for (size_t i = 1; i < all.languages.size(); ++i)
    EXPECT_LE(QString::compare(sortNameOf(all.languages[i - 1], english()),
                               sortNameOf(all.languages[i], english()), Qt::CaseSensitive),
              0)
        << i;

  struct Case {
    const char* text;
    bool system;
    int languages;
  };
  // Blanks are trimmed to an empty query and give the full list. The word system finds only the
  // system row, and zzzz finds nothing. The closing note goes with the languages, so the system
  // row alone does not bring it.
  for (const Case& c : {Case{"   ", true, 51}, Case{"system", true, 0}, Case{"zzzz", false, 0}}) {
    SCOPED_TRACE(c.text);
    const LanguageRows rows = filterLanguages(languageQuery(c.text), english());
    EXPECT_EQ(rows.showSystem, c.system);
    EXPECT_EQ(int(rows.languages.size()), c.languages);
    EXPECT_EQ(rows.showClosingNote(), c.languages > 0);
  }
  const LanguageRows shouted = filterLanguages(languageQuery("  HINDI "), english());
  // This query is already in its final form and skips languageQuery, so equal rows show that
  // trimming and lowering is all that function adds here.
  const LanguageRows plain = filterLanguages("hindi", english());
  EXPECT_EQ(shouted.languages, plain.languages);
  EXPECT_EQ(shouted.showSystem, plain.showSystem);
  ASSERT_FALSE(plain.languages.empty());
  EXPECT_EQ(plain.languages.front(), LocalePreference::hindi);
}

TEST_F(LanguageSheetTest, TheEnglishSystemRowCarriesNoBadge) {
  // Only a catalogue that translates "System default" gives the row its badge.
  EXPECT_FALSE(showsSystemBadge(english()));
}

TEST_F(LanguageSheetTest, SheetFullFilteredAndEmpty) {
  LanguageSelectionSheet* sheet = open();
  ASSERT_NE(sheet, nullptr);
  // The 51 languages and the system row.
  EXPECT_EQ(sheet->rowWidgets().size(), 52u);
  EXPECT_NE(sheet->closingNote(), nullptr);
  EXPECT_TRUE(sheet->searchField()->hasFocus());
  test::saveScreenshot(window.grab().toImage(), "language_sheet_full");

  // The blanks and the capital go, and deu leaves a single row, the one named de.
  type(sheet, "  Deu");
  EXPECT_EQ(sheet->query(), "deu");
  ASSERT_EQ(sheet->rowWidgets().size(), 1u);
  EXPECT_EQ(sheet->rowWidgets().front()->objectName(), "de");
  test::saveScreenshot(window.grab().toImage(), "language_sheet_filtered");

  type(sheet, "system");
  EXPECT_EQ(sheet->rowWidgets().size(), 1u);
  EXPECT_EQ(sheet->closingNote(), nullptr);

  type(sheet, "zzzz");
  EXPECT_TRUE(sheet->rowWidgets().empty());
  ASSERT_NE(sheet->emptyMessage(), nullptr);
  test::saveScreenshot(window.grab().toImage(), "language_sheet_empty");

  // Emptying the field brings back the full list and with it the note that holds the contact
  // button.
  type(sheet, "");
  ASSERT_NE(sheet->closingNote(), nullptr);
  auto* contact = sheet->closingNote()->findChild<QAbstractButton*>();
  ASSERT_NE(contact, nullptr);
  QTest::mouseClick(contact, Qt::LeftButton);
  settle();
  // The address given to open() becomes a mailto link, handed to the recorder instead of a mail
  // program.
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl("mailto:hello@example.com")});
}

// The closing note speaks the language of the page, as every other row does.
TEST_F(LanguageSheetTest, TheClosingNoteComesFromTheCatalogue) {
  // Set before the sheet opens, so its first build already uses the Arabic catalogue.
  scope->setLocale(AppLocale(u"ar"));
  LanguageSelectionSheet* sheet = open();
  ASSERT_NE(sheet->closingNote(), nullptr);
  const AppLocalizations& arabic = AppLocalizations::of(sheet);
  QStringList shown;
  for (const QLabel* label : sheet->closingNote()->findChildren<QLabel*>())
    if (!label->text().isEmpty()) shown << label->text();
  EXPECT_TRUE(shown.contains(arabic.settingsLanguageAllSupported()));
  EXPECT_TRUE(shown.contains(arabic.settingsLanguageMissingPrompt()));
  // If the catalogue fell back to English, the two checks above would pass on English text; this
  // one would not.
  EXPECT_NE(arabic.settingsLanguageAllSupported(), "That's all the languages we support!");
  auto* contact = sheet->closingNote()->findChild<QAbstractButton*>();
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(contact->accessibleName(), arabic.settingsLanguageContactAction());
}

TEST_F(LanguageSheetTest, WithoutAContactAddressTheNoteHasNoButton) {
  LanguageSelectionSheet* sheet = open(QString());
  ASSERT_NE(sheet->closingNote(), nullptr);
  EXPECT_EQ(sheet->closingNote()->findChild<QAbstractButton*>(), nullptr);
}

// Letters typed as soon as the sheet opens land in its search, not in the page behind it.
TEST_F(LanguageSheetTest, TheSearchTakesTheKeysWhenTheSheetOpens) {
  LanguageSelectionSheet* sheet = open();
  ASSERT_NE(sheet, nullptr);
  window.activateWindow();
  // The application has a focus widget only while one of its windows is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(QApplication::focusWidget(), sheet->searchField());
  // The keys go to whatever holds the focus, not to the field by name, so a focus left on the page
  // would fail here.
  QTest::keyClicks(QApplication::focusWidget(), "hin");
  settle();
  EXPECT_EQ(sheet->query(), "hin");
}

TEST_F(LanguageSheetTest, ChoosingTheCurrentLanguageClosesAndChangesNothing) {
  LanguageSelectionSheet* sheet = open();
  // The spy starts after the sheet is open, so it counts only what the choice causes.
  QSignalSpy changes(&locale, &LocaleController::changed);
  test::runTask(sheet->choose(LocalePreference::system));
  EXPECT_EQ(changes.count(), 0);
  // System is already the choice, so no key is written for it either.
  EXPECT_FALSE(settings.box().containsKey(SettingsBox::kLocalePreference.key));
  // Lets the closing animation run out; the sheet's task cannot end before that.
  clock.advance(500);
  test::runTask(std::move(*closed));
}

TEST_F(LanguageSheetTest, ChoosingHindiRedrawsTheSheetAndThePageInHindi) {
  auto* page = show(new LanguageSettingsPage(box));
  EXPECT_EQ(page->languageTile()->titleLabel()->text(), english().settingsLanguageSystem());
  LanguageSelectionSheet* sheet = open();
  test::runTask(sheet->choose(LocalePreference::hindi));
  settle();
  EXPECT_EQ(locale.preference(), LocalePreference::hindi);
  EXPECT_EQ(scope->locale(), test::locale("hi"));
  // Redrawn from the Hindi catalogue, with the check mark on the new choice.
  const AppLocalizations& hindi = scope->localizations();
  EXPECT_EQ(sheet->searchField()->placeholderText(), hindi.settingsLanguageSearchHint());
  // Rows carry their language code as object name, which finds the Hindi row in any language of
  // the sheet.
  const auto row = std::find_if(sheet->rowWidgets().begin(), sheet->rowWidgets().end(),
                                [](QWidget* w) { return w->objectName() == "hi"; });
  ASSERT_NE(row, sheet->rowWidgets().end());
  EXPECT_NE((*row)->findChild<KitIcon*>(), nullptr);
  // The page names the language in its own script, where it showed the system default before.
  EXPECT_EQ(page->languageTile()->titleLabel()->text(), "हिन्दी");
  clock.advance(500);
  test::runTask(std::move(*closed));
}

}  // namespace
}  // namespace meridale
