/*
 * Checks with a table of links that isSafeDownloadPage() accepts an https address with a host and
 * refuses other schemes and an https link that names no host.
 */
#include "app/main/update_dialogs.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

TEST(UpdateDialogsTest, OnlyAnHttpsDownloadPageIsOpened) {
  struct Case {
    const char* link;
    bool opened;
  } const cases[] = {
      {"https://meridale.example/download", true},
      {"http://meridale.example/download", false},
      {"file:///usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"meridale://auth/action", false},
      {"https:///no-host", false},
      {"", false},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each failing link by name.
  for (const Case& c : cases)
    EXPECT_EQ(UpdateDialogs::isSafeDownloadPage(QUrl(c.link)), c.opened) << c.link;
}

}  // namespace
}  // namespace meridale
