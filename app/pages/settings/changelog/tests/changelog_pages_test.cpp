/*
 * Drives the changelog pages, the markdown view, the release sheet and the editor against an
 * embedded document store on disk. Release notes are written straight into the store's database
 * file, past its own interface, and reach live pages through its polling. Waiting turns the real
 * event loop and advances the fixture's clock together, so polls and animations both move on.
 * Links end in a list instead of a browser, and several tests also save a screenshot.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "app/pages/settings/changelog/changelog_detail_view.h"
#include "app/pages/settings/changelog/changelog_edit_page.h"
#include "app/pages/settings/changelog/changelog_links.h"
#include "app/pages/settings/changelog/changelog_pages.h"
#include "app/pages/settings/changelog/changelog_source.h"
#include "app/pages/settings/changelog/changelogs_page.h"
#include "app/pages/settings/changelog/markdown_style_sheet.h"
#include "app/pages/settings/changelog/whats_new_bottom_sheet.h"
#include "app/routing/app_routes.h"
#include "app/routing/navigator_key.h"
#include "app/routing/router.h"
#include "app/routing/router_view.h"
#include "app/routing/tests/guard_states.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/url_opener.h"
#include "app/ui/screens/error_screen.h"
#include "app/ui/screens/loading_screen.h"
#include "app/ui/sky/sky.h"
#include "app/ui/tests/page_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "packages/tamsel/detached_task.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {
namespace {

using test::PageFixture;

// Noon local time keeps the calendar day clear of midnight, so the dates expected as text do not
// tip into a neighbouring day.
QDateTime releasedAt(int year, int month, int day) {
  return QDateTime(QDate(year, month, day), QTime(12, 0));
}

// Release notes as the cloud holds them, written on the server side (users may not write
// them), and a window that records the links it is asked to open.
class ChangelogPagesTest : public PageFixture {
 protected:
  ChangelogPagesTest() {
    // Provided on the window so that the views placed in it reach this recording opener.
    AncestorLookup::provide(&window, &opener);
    window.resize(400, 700);
  }

  // Writes through a second connection to the store's file that lives for this call only. The
  // documents table must exist already, since nothing here creates it. The error handler throws,
  // so a failed write ends the test at once and does not surface later as a wait that ran out.
  void publish(const nlohmann::ordered_json& data, const std::string& id) {
    SqliteDatabase server(documents.databasePath(),
                          [](const std::string& message) { throw std::runtime_error(message); });
    SqliteStatement(server,
                    "INSERT OR REPLACE INTO documents (collection, id, data) VALUES (?1, ?2, ?3)")
        .bind(1, std::string(kChangelogsCollection))
        .bind(2, id)
        .bind(3, data.dump())
        .step();
  }
  // The version doubles as the document's id, which is the key the detail page and the editor are
  // given.
  void publish(const Changelog& changelog) { publish(changelog.toJson(), changelog.version); }

  // Runs the event loop until `done` holds, the store's polls included.
  template <class F>
  bool waitFor(F done) {
    // At most 200 rounds of 5 ms, about a second of real time. Each round also moves the clock by
    // one 300 ms transition, up to 60,000 ms in all. The condition is asked again at the end, so
    // it has to bear repeated calls.
    for (int i = 0; i < 200 && !done(); ++i) {
      QTest::qWait(5);
      clock.advance(ChangelogsPage::kSwitchMs);
    }
    return done();
  }

  QList<QUrl> opened;
  UrlOpener opener{[this](const QUrl& url) {
    opened << url;
    return true;
  }};
  // Polling every 5 ms matches the wait's step, so rows written behind the store's back are
  // noticed within a few rounds.
  EmbeddedDocumentStore documents{{.databasePath = dir.path() + "/cloud/documents.sqlite",
                                   .currentUid = [] { return std::optional<std::string>("u1"); },
                                   .pollIntervalMs = 5}};
};

TEST_F(ChangelogPagesTest, EmptyCollectionShowsTheNotice) {
  auto* page = show(new ChangelogsPage(box, documents));
  // Any body but the loading screen ends the wait; an error screen would then fail the comparison
  // of texts below.
  ASSERT_TRUE(waitFor([&] { return !qobject_cast<LoadingScreen*>(page->shownBody()); }));
  QStringList texts;
  for (const QLabel* label : page->shownBody()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_EQ(texts, QStringList{"No changelogs available."});
  EXPECT_TRUE(page->listedVersions().isEmpty());
}

TEST_F(ChangelogPagesTest, ListFollowsTheCloudNewestFirst) {
  // Published oldest first, so the expected order cannot come from the order of writing.
  publish(Changelog("1.0.0", "First", releasedAt(2025, 1, 5)));
  publish(Changelog("1.2.0", "Third", releasedAt(2025, 6, 1)));
  auto* page = show(new ChangelogsPage(box, documents));
  ASSERT_TRUE(waitFor([&] { return page->listedVersions().size() == 2; }));
  EXPECT_EQ(page->listedVersions(), (QStringList{"1.2.0", "1.0.0"}));
  const QStringList firstRow = [&] {
    QStringList texts;
    for (const QLabel* label : page->rowOf("1.2.0")->findChildren<QLabel*>())
      texts << label->text();
    return texts;
  }();
  // The row gives weekday, month and day without the year: June 1, 2025 is a Sunday.
  EXPECT_EQ(firstRow, (QStringList{"v1.2.0", "Sun, Jun 1"}));

  // Published while the page is open, it takes its date's place.
  publish(Changelog("1.1.0", "Second", releasedAt(2025, 3, 9)));
  ASSERT_TRUE(waitFor([&] { return page->listedVersions().size() == 3; }));
  // March 9 lies between January 5 and June 1, which puts 1.1.0 in the middle.
  EXPECT_EQ(page->listedVersions(), (QStringList{"1.2.0", "1.1.0", "1.0.0"}));
  test::saveScreenshot(window.grab().toImage(), "changelogs_list");
}

TEST_F(ChangelogPagesTest, UnreadableDocumentShowsTheErrorText) {
  // The version is stored as a number, although a Changelog holds it as text.
  publish(nlohmann::ordered_json{{"date", 1000}, {"version", 3}, {"body", "x"}}, "3");
  auto* page = show(new ChangelogsPage(box, documents));
  ASSERT_TRUE(waitFor([&] { return qobject_cast<ErrorScreen*>(page->shownBody()) != nullptr; }));
  auto* error = static_cast<ErrorScreen*>(page->shownBody());
  EXPECT_NE(error->detailBox(), nullptr);
  // The list offers no retry here, unlike the detail view in the next test.
  EXPECT_EQ(error->retryButton(), nullptr);
}

TEST_F(ChangelogPagesTest, MissingVersionShowsNotFoundAndRetryLoadsAfresh) {
  auto* view = show(new ChangelogDetailView(box, documents, "2.0.0"));
  ASSERT_TRUE(waitFor([&] { return qobject_cast<ErrorScreen*>(view->shownBody()) != nullptr; }));
  auto* error = static_cast<ErrorScreen*>(view->shownBody());
  const QStringList texts = [&] {
    QStringList all;
    for (const QLabel* label : error->detailBox()->findChildren<QLabel*>()) all << label->text();
    return all;
  }();
  EXPECT_TRUE(texts.contains("Changelog not found")) << texts.join("|").toStdString();
  ASSERT_NE(error->retryButton(), nullptr);

  // Published only once the error shows, so the retry has to read the store again to find it.
  publish(Changelog("2.0.0", "# Faster\n\nCards open **twice** as fast.", releasedAt(2025, 2, 1)));
  error->retryButton()->well()->simulateTap();
  ASSERT_TRUE(waitFor([&] { return qobject_cast<ChangelogMarkdownView*>(view->shownBody()); }));
  auto* notes = static_cast<ChangelogMarkdownView*>(view->shownBody());
  // The text comes without its "#", which shows that the notes were read as markdown and not shown
  // raw.
  EXPECT_EQ(notes->document()->firstBlock().text(), "Faster");
  EXPECT_TRUE(notes->textInteractionFlags() & Qt::TextSelectableByMouse);
  // A little more than the whole transition, so the screenshot shows the notes at rest.
  clock.advance(ChangelogDetailView::kSwitchMs + 16);
  test::saveScreenshot(window.grab().toImage(), "changelog_detail");
}

TEST_F(ChangelogPagesTest, DocumentWithoutDateReadsAsNow) {
  publish(nlohmann::ordered_json{{"version", "3.0"}, {"body", "Undated"}}, "3.0");
  const QDateTime before = QDateTime::currentDateTime();
  const Changelog read = test::runTask(fetchChangelog(documents, "3.0"));
  EXPECT_EQ(read.body, "Undated");
  // The date must fall between the moments before and after the fetch, with a second's slack on
  // either side for rounding.
  EXPECT_GE(read.date, before.addSecs(-1));
  EXPECT_LE(read.date, QDateTime::currentDateTime().addSecs(1));
}

TEST_F(ChangelogPagesTest, RowOpensTheDetailsAndTheTitleComesBack) {
  publish(Changelog("1.0.0", "First", releasedAt(2025, 1, 5)));
  Router appRouter(appRouterConfig("/settings/changelogs", [] { return test::onboardedUser(); }));
  registerChangelogPages(appRouter.registry(), box, documents);
  window.layout()->addWidget(new RouterView(appRouter, &window, &navigatorKey()));
  window.show();
  ChangelogsPage* list = nullptr;
  // The page and its row turn up at different times, so both are looked up afresh in each round
  // until the row is there.
  ASSERT_TRUE(waitFor([&] {
    list = window.findChild<ChangelogsPage*>();
    return list && list->rowOf("1.0.0");
  }));
  // The cast relies on rows being wells; the wait above has already made sure the row is not null.
  static_cast<VellWell*>(list->rowOf("1.0.0"))->simulateTap();
  QCoreApplication::processEvents();
  // The row's version becomes the last segment of the path.
  EXPECT_EQ(appRouter.currentLocation(), "/settings/changelogs/1.0.0");
  EXPECT_EQ(appRouter.currentPage().page, "ChangelogDetailView");
}

TEST(ChangelogLinksTest, OnlyWebAndMailLinksOpen) {
  struct Case {
    const char* url;
    bool opens;
  };
  for (const Case& c :
       {Case{"https://meridale.example/notes", true}, Case{"http://meridale.example", true},
        Case{"mailto:support@meridale.example", true}, Case{"javascript:alert(1)", false},
        Case{"file:///etc/passwd", false}, Case{"data:text/html,hi", false},
        Case{"meridale://settings", false}, Case{"", false}, Case{"https://", false}}) {
    EXPECT_EQ(isOpenableChangelogLink(QUrl(c.url)), c.opens) << c.url;
  }
}

TEST_F(ChangelogPagesTest, NotesOpenOnlySafeLinksThroughTheOpener) {
  auto* notes = show(new ChangelogMarkdownView(
      "[site](https://meridale.example) and [evil](javascript:alert(1))", {}));
  // Emitting the signal stands in for a click, so the test needs no text positions. Both refused
  // addresses come first, so the list must still be empty before the one that opens.
  emit notes->anchorClicked(QUrl("javascript:alert(1)"));
  emit notes->anchorClicked(QUrl());
  EXPECT_TRUE(opened.isEmpty());
  emit notes->anchorClicked(QUrl("https://meridale.example"));
  EXPECT_EQ(opened, QList<QUrl>{QUrl("https://meridale.example")});
}

TEST_F(ChangelogPagesTest, StyleSheetShapesHeadingsParagraphsAndLinks) {
  QWidget* context = show(new QWidget);
  const MarkdownStyleSheet style = markdownStyleSheet(context);
  QTextDocument document;
  document.setMarkdown("# One\n\n## Two\n\n### Three\n\nPlain [link](https://a.example) *em*\n");
  applyMarkdownStyle(document, style);
  QTextBlock block = document.firstBlock();
  // Walks the three headings in order and leaves the block on the paragraph that the checks after
  // the loop look at.
  for (int size : {36, 30, 24}) {
    // The reader makes headings bold; their own style sets size and weight.
    const QTextCharFormat words = block.begin().fragment().charFormat();
    EXPECT_EQ(words.font().pixelSize(), size) << block.text().toStdString();
    EXPECT_EQ(words.fontWeight(), QFont::Normal) << block.text().toStdString();
    block = block.next();
  }
  // The paragraph's line height of 1.8 is stored as 180 percent.
  EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 180);
  EXPECT_DOUBLE_EQ(block.blockFormat().bottomMargin(), 16);
  // These flags prove that the loop met both fragments; without them its checks could be skipped
  // unnoticed.
  bool sawLink = false, sawEmphasis = false;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextCharFormat format = it.fragment().charFormat();
    // The fragment ends where the link begins, so its trailing space belongs to it.
    if (it.fragment().text() == "Plain ") {
      EXPECT_EQ(format.fontWeight(), QFont::Light);
    }
    if (format.isAnchor()) {
      sawLink = true;
      EXPECT_EQ(format.foreground().color(), theme.theme().colors.primary);
      EXPECT_TRUE(format.fontUnderline());
    }
    if (it.fragment().text() == "em") {
      sawEmphasis = true;
      EXPECT_TRUE(format.fontItalic());
      // Emphasis takes the body style, so its size is compared with the body's and not with a
      // number.
      EXPECT_EQ(format.font().pixelSize(), style.body.font.pixelSize());
    }
  }
  EXPECT_TRUE(sawLink);
  EXPECT_TRUE(sawEmphasis);
}

TEST_F(ChangelogPagesTest, WhatsNewHourDependsOnlyOnTheDate) {
  window.show();
  // The epoch itself is included, which makes the seed zero.
  for (const QDateTime& date :
       {releasedAt(2024, 12, 31), releasedAt(2025, 6, 19), QDateTime::fromMSecsSinceEpoch(0)}) {
    const Changelog changelog("1.0", "Notes", date);
    // Two sheets for one changelog must agree with each other and with the static function, which
    // draws from a generator of its own.
    WhatsNewBottomSheet first(box, changelog, &window);
    WhatsNewBottomSheet second(box, changelog, &window);
    EXPECT_EQ(first.randomHour(), second.randomHour());
    EXPECT_EQ(first.randomHour(), WhatsNewBottomSheet::randomHourFor(date));
    EXPECT_GE(first.randomHour(), 0);
    EXPECT_LE(first.randomHour(), 23);
    const QDateTime shown = *first.sky()->params().time;
    // The sky's day is the same for all releases; only its hour follows from the date.
    EXPECT_EQ(shown.date(), QDate(2025, 6, 19));
    EXPECT_EQ(shown.time(), QTime(first.randomHour(), 0));
  }
}

TEST_F(ChangelogPagesTest, WhatsNewSheetShowsTheReleaseAndCloses) {
  QWidget* page = show(new QWidget);
  const Changelog changelog("2.1.0",
                            "## Highlights\n\n- Cards open faster\n- A new [sky](https://a.example)"
                            "\n\nThanks for using Meridale.",
                            releasedAt(2025, 6, 19));
  bool closed = false;
  // The lambda captures nothing and takes all it needs as parameters. A coroutine's frame keeps
  // its parameters, while captures would go away with the temporary lambda at the end of this
  // statement.
  startDetached([](QWidget* context, Box& settings, Changelog shown, bool& done) -> QCoro::Task<> {
    QCoro::Task<> sheet = WhatsNewBottomSheet::show(context, settings, std::move(shown));
    co_await std::move(sheet);
    done = true;
  }(page, box, changelog, closed));
  // Moves past the opening animation before the sheet is looked up.
  clock.advance(1000);
  QCoreApplication::processEvents();
  auto* sheet = window.findChild<WhatsNewBottomSheet*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(static_cast<QLabel*>(sheet->releasedOnLabel())->text(), "Released on June 19, 2025.");
  EXPECT_FALSE(sheet->notes()->textInteractionFlags() & Qt::TextSelectableByMouse);
  test::saveScreenshot(window.grab().toImage(), "whats_new_sheet");
  static_cast<ButtonBase*>(sheet->closeButton())->simulateTap();
  // The flag is set only after the awaited show has finished, so this checks that closing the
  // sheet lets its caller go on.
  EXPECT_TRUE(waitFor([&] { return closed; }));
}

TEST_F(ChangelogPagesTest, EditorRefusesABlankVersionAndReportsRefusedWrites) {
  auto* editor = show(new ChangelogEditPage(box, documents, std::nullopt));
  ASSERT_NE(editor->versionField(), nullptr);
  // Three spaces count as no version. The complaint belongs to the field, so the general error
  // message stays unset.
  editor->versionField()->setText("   ");
  test::runTask(editor->publish());
  EXPECT_EQ(editor->versionError(), "Please enter a version");
  EXPECT_FALSE(editor->errorMessage());

  // The store takes no "changelogs" writes from users.
  editor->versionField()->setText("9.9.9");
  // This version passes the field's check, so the write reaches the store and is refused there.
  // Loading must end all the same.
  test::runTask(editor->publish());
  EXPECT_EQ(editor->errorMessage(), QString(ChangelogEditPage::kPublishFailed));
  EXPECT_FALSE(editor->loading());
}

TEST_F(ChangelogPagesTest, EditorLoadsTheStoredVersionOrFails) {
  publish(Changelog("1.5.0", "Stored notes", releasedAt(2025, 4, 1)));
  auto* editor = show(new ChangelogEditPage(box, documents, "1.5.0"));
  ASSERT_TRUE(waitFor([&] { return !editor->loading(); }));
  EXPECT_EQ(editor->versionField()->text(), "1.5.0");
  EXPECT_EQ(editor->bodyField()->toPlainText(), "Stored notes");

  auto* missing = show(new ChangelogEditPage(box, documents, "0.0.1"));
  // Loading ends on failure as well as on success, so the same wait serves both editors.
  ASSERT_TRUE(waitFor([&] { return !missing->loading(); }));
  EXPECT_EQ(missing->errorMessage(), QString(ChangelogEditPage::kLoadFailed));
}

}  // namespace
}  // namespace meridale
