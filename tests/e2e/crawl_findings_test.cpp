// How the crawl tells a known finding: by rule, screen, control and words, never by words alone.
#include <gtest/gtest.h>

#include <QTemporaryFile>

#include "tests/e2e/crawl_findings.h"

namespace meridale::e2e {
namespace {

TEST(CrawlFindings, AKnownFindingMatchesItsRuleScreenControlAndWords) {
  const KnownFinding known{"text-contrast",
                           {"/home", "/entity/* + meridale::StupidBottomSheet"},
                           "QLabel",
                           "over the sky"};
  const QString sky = "\"Tokyo\" QLabel over the sky has contrast 3.6:1 (needs 4.5:1)";
  const struct {
    Finding finding;
    bool known;
  } cases[] = {
      {{"text-contrast", "places: /home", "", sky, "QLabel"}, true},
      // The state is no part of the screen; a star stands for any part of the route.
      {{"text-contrast", "guest: /entity/42 + meridale::StupidBottomSheet", "", sky, "QLabel"},
       true},
      {{"text-contrast", "guest: /entity/42", "", sky, "QLabel"}, false},
      {{"text-contrast", "places: /home/x", "", sky, "QLabel"}, false},
      {{"text-contrast", "places: /home", "", sky, "meridale::ElidedLabel"}, false},
      {{"text-not-clipped", "places: /home", "", sky, "QLabel"}, false},
      {{"text-contrast", "places: /home", "", "\"Tokyo\" QLabel has contrast 3.6:1", "QLabel"},
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(known.matches(c.finding), c.known)
        << c.finding.screen.toStdString() << " " << c.finding.control.toStdString() << " "
        << c.finding.message.toStdString();

  // A finding about the whole screen has no control: "-" names that.
  const KnownFinding screenWide{"way-back", {"/accessibility"}, "-", "no way back"};
  EXPECT_TRUE(screenWide.matches({"way-back", "guest: /accessibility", "", "no way back", ""}));
  EXPECT_FALSE(
      screenWide.matches({"way-back", "guest: /accessibility", "", "no way back", "QLabel"}));
}

TEST(CrawlFindings, TheShippedListParsesAndABrokenLineIsRefused) {
  FindingLog shipped;
  EXPECT_NO_THROW(
      shipped.loadKnown(QString(MERIDALE_E2E_SOURCE_DIR) + "/crawl_known_findings.txt"));
  EXPECT_THROW(shipped.loadKnown(QString(MERIDALE_E2E_SOURCE_DIR) + "/no-such-list.txt"),
               std::runtime_error);

  // An old line of rule and words alone would know too much; it is refused, not skipped.
  QTemporaryFile old;
  ASSERT_TRUE(old.open());
  old.write("text-contrast | over the sky has contrast  # why\n");
  old.flush();
  FindingLog log;
  EXPECT_THROW(log.loadKnown(old.fileName()), std::runtime_error);
}

}  // namespace
}  // namespace meridale::e2e
