// The crawler's keyboard and screen-reader rule on control lists written here.
#include <gtest/gtest.h>

#include "tests/e2e/crawl_rules.h"

namespace meridale::e2e {
namespace {

using Json = nlohmann::json;

// Builds a button entry in the shape `judgeKeyboardReach` reads. `text` is empty and `tooltip` is
// filled, so a message can only label the control from its tooltip.
Json control(std::string spoken, std::optional<bool> tabbed) {
  Json entry{{"kind", "button"},
             {"class", "meridale::SecondaryButton"},
             {"name", "sort"},
             {"text", ""},
             {"tooltip", "Sort by"},
             {"rect", {10, 20, 40, 40}},
             {"spoken", std::move(spoken)}};
  // Tests whether a value was given, not whether it is true: false is written as "tabbed": false
  // and breaks "tab-reach", while nullopt leaves the key out, so that rule has nothing to judge.
  if (tabbed) entry["tabbed"] = *tabbed;
  return entry;
}

// A control of the page behind an open layer: judged only by whether a reader finds it.
Json behindLayer(bool read) {
  Json entry = control("", std::nullopt);
  // An empty "spoken" would break "accessible-name", so the key itself has to go.
  entry.erase("spoken");
  entry["readBehindLayer"] = read;
  return entry;
}

TEST(CrawlRules, KeyboardReachNamesTheControlOfEachBrokenRule) {
  const struct {
    Json controls;
    std::vector<QString> rules;
  } cases[] = {
      {Json::array({control("Sort by", true)}), {}},
      {Json::array({control("", true)}), {"accessible-name"}},
      {Json::array({control("Sort by", false)}), {"tab-reach"}},
      {Json::array({control("", false)}), {"accessible-name", "tab-reach"}},
      // A pop-up's control is walked with the arrow keys: only its name counts.
      {Json::array({control("Sort by", std::nullopt)}), {}},
      {Json::array({behindLayer(false)}), {}},
      {Json::array({behindLayer(true)}), {"reader-behind-layer"}},
      // Not read by the socket (an older build): nothing is judged.
      {Json::array({Json{{"kind", "button"}, {"class", "X"}}}), {}},
  };
  for (const auto& c : cases) {
    const std::vector<RuleFailure> failures = judgeKeyboardReach(c.controls);
    // Stops the test on a mismatch, since the loop below indexes `c.rules` by the position of each
    // failure.
    ASSERT_EQ(failures.size(), c.rules.size()) << c.controls.dump();
    for (std::size_t i = 0; i < failures.size(); ++i) {
      // Compared by position, so the order counts: an unnamed control that Tab misses gives
      // "accessible-name" first, then "tab-reach".
      EXPECT_EQ(failures[i].rule, c.rules[i]);
      EXPECT_EQ(failures[i].control, "meridale::SecondaryButton");
      EXPECT_TRUE(failures[i].message.contains("meridale::SecondaryButton 'sort' \"Sort by\""))
          << failures[i].message.toStdString();
    }
  }
}

TEST(CrawlRules, ASliderWithoutAValueIsFound) {
  Json valued = control("Lisbon", true);
  valued["kind"] = "slider";
  // Copied once the kind is "slider" and before any value is set, so the two sliders differ in
  // "spokenValue" alone.
  Json silent = valued;
  valued["spokenValue"] = "3:15 PM";
  silent["spokenValue"] = "";
  EXPECT_TRUE(judgeKeyboardReach(Json::array({valued})).empty());
  // A field's text is its value, and no slider's.
  Json field = control("Email", true);
  field["kind"] = "field";
  // Empty on purpose: a blank field with a spoken name breaks no rule.
  field["value"] = "";
  EXPECT_TRUE(judgeKeyboardReach(Json::array({field})).empty());
  const std::vector<RuleFailure> failures = judgeKeyboardReach(Json::array({silent}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rule, "slider-value");
}

// The class differs from that of `control`, so a failure shows which of the two lists it was taken
// from.
Json stop(std::string id, std::string spoken, bool shown) {
  return {{"class", "meridale::ReminderCard"},
          {"name", ""},
          {"text", ""},
          {"rect", {0, 0, 10, 10}},
          {"id", std::move(id)},
          {"spoken", std::move(spoken)},
          {"shown", shown}};
}

TEST(CrawlRules, TabStopsShowAndAreNamed) {
  // Unnamed and sharing the id "b" with the last case's stop: that stop has no name either, yet
  // gives no failure, because the id is found among the controls.
  Json judged = control("", true);
  judged["id"] = "b";
  const struct {
    Json stops;
    std::vector<QString> rules;
  } cases[] = {
      {Json::array({stop("a", "Ana, 9:00, Call", true)}), {}},
      {Json::array({stop("a", "Ana, 9:00, Call", false)}), {"focus-hidden"}},
      {Json::array({stop("a", "", true)}), {"accessible-name"}},
      {Json::array({stop("a", "", false)}), {"focus-hidden", "accessible-name"}},
      // A control of the screen is named by its own rule, once.
      {Json::array({stop("b", "", true)}), {}},
  };
  for (const auto& c : cases) {
    const std::vector<RuleFailure> failures = judgeTabStops(c.stops, Json::array({judged}));
    ASSERT_EQ(failures.size(), c.rules.size()) << c.stops.dump();
    for (std::size_t i = 0; i < failures.size(); ++i) {
      EXPECT_EQ(failures[i].rule, c.rules[i]);
      EXPECT_EQ(failures[i].control, "meridale::ReminderCard");
    }
  }
}

// A missing focus fails only while "activeWindow" is true; the same page with it false passes.
TEST(CrawlRules, TheFocusIsOnAShownControlWhileTheAppHasTheKeyboard) {
  const Json shown{{"class", "QLineEdit"}, {"reached", true}};
  Json covered = shown;
  // The focus is still reported, but on a control that does not show, which counts like no focus
  // at all.
  covered["reached"] = false;
  const struct {
    Json page;
    bool fails;
  } cases[] = {
      {{{"activeWindow", true}, {"focus", shown}}, false},
      {{{"activeWindow", true}}, true},
      {{{"activeWindow", true}, {"focus", covered}}, true},
      {{{"activeWindow", false}}, false},
  };
  for (const auto& c : cases) {
    const std::vector<RuleFailure> failures = judgeFocus(c.page);
    EXPECT_EQ(failures.size(), c.fails ? 1u : 0u) << c.page.dump();
    for (const RuleFailure& failure : failures) EXPECT_EQ(failure.rule, "focus-on-page");
  }
}

}  // namespace
}  // namespace meridale::e2e
