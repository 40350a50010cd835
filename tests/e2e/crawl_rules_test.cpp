// The crawler's keyboard and screen-reader rule on control lists written here.
#include <gtest/gtest.h>

#include "tests/e2e/crawl_rules.h"

namespace meridale::e2e {
namespace {

using Json = nlohmann::json;

Json control(std::string spoken, std::optional<bool> tabbed) {
  Json entry{{"kind", "button"},
             {"class", "meridale::SecondaryButton"},
             {"name", "sort"},
             {"text", ""},
             {"tooltip", "Sort by"},
             {"rect", {10, 20, 40, 40}},
             {"spoken", std::move(spoken)}};
  if (tabbed) entry["tabbed"] = *tabbed;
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
      // Not read by the socket (an older build): nothing is judged.
      {Json::array({Json{{"kind", "button"}, {"class", "X"}}}), {}},
  };
  for (const auto& c : cases) {
    const std::vector<RuleFailure> failures = judgeKeyboardReach(c.controls);
    ASSERT_EQ(failures.size(), c.rules.size()) << c.controls.dump();
    for (std::size_t i = 0; i < failures.size(); ++i) {
      EXPECT_EQ(failures[i].rule, c.rules[i]);
      EXPECT_EQ(failures[i].control, "meridale::SecondaryButton");
      EXPECT_TRUE(failures[i].message.contains("meridale::SecondaryButton 'sort' \"Sort by\""))
          << failures[i].message.toStdString();
    }
  }
}

}  // namespace
}  // namespace meridale::e2e
