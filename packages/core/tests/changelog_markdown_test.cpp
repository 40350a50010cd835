/*
 * Checks that release notes are cut out of a Markdown changelog by version, with heading, date and
 * body each handled. A single sample text serves both the successful and the refused lookups.
 */
#include "packages/core/changelog_markdown.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace meridale {
namespace {

// The headings vary on purpose: no version, brackets with a dash before the date, parentheses
// around the date, no date, and a dated section without a body.
constexpr const char* kChangelog = R"(# Changelog

Intro text that belongs to no release.

## [Unreleased]

- Not yet.

## [1.2.0] - 2026-12-16

### Added

- Tray mode.


## 1.1.0 (2026-11-02)
- A fix.
## 1.0.0
- No date.
## [0.9.0] - 2026-01-01

)";

TEST(ChangelogMarkdownTest, TakesTheBodyAndDateOfTheVersionsOwnSection) {
  const Changelog notes = changelogFromMarkdown(kChangelog, "1.2.0");
  EXPECT_EQ(notes.version, "1.2.0");
  // Blank lines around the body are dropped, while the one inside it stays.
  EXPECT_EQ(notes.body, "### Added\n\n- Tray mode.");
  EXPECT_EQ(notes.date.toMSecsSinceEpoch(),
            QDateTime(QDate(2026, 12, 16), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
  const Changelog older = changelogFromMarkdown(kChangelog, "1.1.0");
  EXPECT_EQ(older.body, "- A fix.");
  EXPECT_EQ(older.date.toUTC().date(), QDate(2026, 11, 2));
  // Windows line ends read the same.
  EXPECT_EQ(changelogFromMarkdown("## [2.0.0] - 2027-01-05\r\n\r\n- Big.\r\n", "2.0.0").body,
            "- Big.");
}

TEST(ChangelogMarkdownTest, RefusesAMissingSectionDateOrBody) {
  struct Case {
    const char* version;
    const char* message;
  } const cases[] = {
      {"3.0.0", "The changelog has no section for version 3.0.0"},
      {"1.2", "The changelog has no section for version 1.2"},
      {"1.0.0", "The changelog's section for version 1.0.0 has no date"},
      {"0.9.0", "The changelog's section for version 0.9.0 is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    try {
      changelogFromMarkdown(kChangelog, c.version);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
      // A result of 0 means the message starts with the expected text; more may follow.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace meridale
