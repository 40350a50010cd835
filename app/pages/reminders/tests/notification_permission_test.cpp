#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/services/reminders/local_notification_scheduler.h"
#include "app/services/reminders/tests/fake_local_notifications.h"
#include "app/ui/permissions/permission_denied_bottom_sheet.h"
#include "app/ui/reminders/enable_notifications_bottom_sheet.h"
#include "app/ui/reminders/notification_prompt_sheets.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/tests/themed_page_test.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

// The scheduler's way to the permission through the app's own sheets.
struct EnsurePermissionTest : test::ThemedPageTest {
  EnsurePermissionTest() : ThemedPageTest({400, 720}) {}

  template <class Sheet>
  Sheet* sheet() const {
    return window.findChild<Sheet*>();
  }
  void press(QWidget* sheet, const char* name) {
    QTest::mouseClick(sheet->findChild<QWidget*>(name), Qt::LeftButton);
    advanceAndSettle(300);
  }

  test::FakeLocalNotifications facility;
  LocalNotificationScheduler scheduler{facility, {}, std::make_shared<NotificationPromptSheets>()};
};

TEST_F(EnsurePermissionTest, ExplainsThenAsksAndShowsTheBlockedSheetOnRefusal) {
  enum class Explain { none, enable, notNow, dismiss };
  struct Case {
    const char* name;
    bool alreadyAllowed;
    Explain explain;
    std::optional<bool> system;  // none: not asked
    bool closePageBeforeSystem;
    bool result;
    bool blockedSheet;
  };
  const Case cases[] = {
      {"allowed before", true, Explain::none, {}, false, true, false},
      {"declined", false, Explain::notNow, {}, false, false, false},
      {"dismissed", false, Explain::dismiss, {}, false, false, false},
      {"allowed by the desktop", false, Explain::enable, true, false, true, false},
      {"no notification server", false, Explain::enable, false, false, false, true},
      {"page closed between steps", false, Explain::enable, {}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    facility.setPermission(c.alreadyAllowed ? NotificationPermission::allowed
                                            : NotificationPermission::notAsked);
    facility.systemAnswer = {};
    facility.requests = 0;
    auto* context = new QWidget(page);
    context->resize(page->size());
    context->show();
    auto ensured = scheduler.ensurePermission(context);
    advanceAndSettle(StupidBottomSheet::kEnterMs);
    auto* explaining = sheet<EnableNotificationsBottomSheet>();
    EXPECT_EQ(explaining != nullptr, c.explain != Explain::none);
    if (c.closePageBeforeSystem) context->hide();
    if (c.explain == Explain::enable) press(explaining, "EnableNotificationsButton");
    if (c.explain == Explain::notNow) press(explaining, "NotNowButton");
    if (c.explain == Explain::dismiss) {
      QTest::keyClick(explaining, Qt::Key_Escape);
      advanceAndSettle(300);
    }
    EXPECT_EQ(facility.requests, c.system ? 1 : 0);
    if (c.system) facility.systemAnswer.complete(*c.system);
    EXPECT_EQ(test::runTask(std::move(ensured)), c.result);
    advanceAndSettle(StupidBottomSheet::kEnterMs);
    auto* blocked = sheet<PermissionDeniedBottomSheet>();
    ASSERT_EQ(blocked != nullptr, c.blockedSheet);
    if (blocked) {
      EXPECT_EQ(blocked->findChild<QLabel*>("PermissionMessage")->text(),
                "Notifications are blocked for Meridale. Enable them in system settings to "
                "receive reminders.");
      press(blocked, "PermissionClose");
    }
    delete context;
    advanceAndSettle(300);
  }
}

}  // namespace
}  // namespace meridale
