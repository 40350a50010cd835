/*
 * Drives PermissionUtils through a fake permission service and checks the answer it returns, the
 * sheet it shows and the action the sheet's button runs. The check reads the status first and asks
 * the service only when that status is denied; a refusal then leads to a sheet in the window. The
 * prompt stays pending until a test completes it, so a test can act while the question is open.
 * Sheets move on the fixture's manual clock, which has to be advanced before a sheet is inspected
 * and after a button is pressed.
 */
#include "app/ui/permissions/permission_utils.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/permissions/permission_denied_bottom_sheet.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/tests/themed_page_test.h"
#include "packages/tamsel/completer.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using Status = PermissionStatus;

// Answers what the test says; the system prompt stays up until `prompt` is completed.
class FakePermissionService : public PermissionService {
 public:
  QCoro::Task<Status> status() override { co_return current; }
  QCoro::Task<Status> request() override {
    // Counted before the wait, so a test can see that the prompt was raised while its answer is
    // still open.
    ++requests;
    co_return co_await prompt.future();
  }
  QCoro::Task<bool> openAppSettings() override {
    ++settingsOpened;
    co_return true;
  }

  Status current = Status::denied;
  Completer<Status> prompt;
  int requests = 0;
  int settingsOpened = 0;
};

struct PermissionTest : test::ThemedPageTest {
  PermissionTest() : ThemedPageTest({400, 500}) {}

  // Null when no sheet is up. sheetText() and press() use the result unchecked, so they need a
  // sheet on screen.
  PermissionDeniedBottomSheet* sheet() const {
    return window.findChild<PermissionDeniedBottomSheet*>();
  }
  QString sheetText(const char* name) const { return sheet()->findChild<QLabel*>(name)->text(); }
  void press(const char* name) {
    QTest::mouseClick(sheet()->findChild<QWidget*>(name), Qt::LeftButton);
    // Gives the sheet time to leave, so a following sheet() tells whether the press closed it.
    advanceAndSettle(300);
  }

  // Declared before utils, which is built from it and is destroyed first.
  FakePermissionService service;
  PermissionUtils utils{service};
  int retries = 0;
};

TEST_F(PermissionTest, CheckAsksOnlyWhenUndecidedAndExplainsRefusals) {
  struct Case {
    const char* name;
    Status status;
    std::optional<Status> answer;  // none: no prompt expected
    bool pageClosedDuringPrompt;
    bool granted;
    const char* sheet;  // the sheet's icon, or nullptr for no sheet
  };
  // Restricted and limited both count as not granted, and they end without a prompt or a sheet.
  const Case cases[] = {
      {"already granted", Status::granted, {}, false, true, nullptr},
      {"allowed at the prompt", Status::denied, Status::granted, false, true, nullptr},
      {"refused at the prompt", Status::denied, Status::denied, false, false, "warning_amber"},
      {"refused for good at the prompt", Status::denied, Status::permanentlyDenied, false, false,
       "error_outline"},
      {"refused for good before", Status::permanentlyDenied, {}, false, false, "error_outline"},
      {"page closed during the prompt", Status::denied, Status::denied, true, false, nullptr},
      {"restricted", Status::restricted, {}, false, false, nullptr},
      {"limited", Status::limited, {}, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.current = c.status;
    // A new completer for each case keeps an earlier answer from settling the next request.
    service.prompt = {};
    service.requests = 0;
    auto* context = new QWidget(page);
    context->show();
    auto check = utils.checkPermission(
        context, "denied text", [this] { ++retries; }, "settings text");
    // The task runs up to its first real wait inside the call, so the request has already been
    // counted here.
    EXPECT_EQ(service.requests, c.answer ? 1 : 0);
    // The page goes before the answer arrives, so the check resumes with its context gone: it has
    // to return false and show nothing, even for a refusal.
    if (c.pageClosedDuringPrompt) delete context;
    if (c.answer) service.prompt.complete(*c.answer);
    // Finishes while the sheet is still up: the check reports the refusal without waiting for the
    // sheet to be closed.
    EXPECT_EQ(test::runTask(std::move(check)), c.granted);
    clock.advance(StupidBottomSheet::kEnterMs);
    ASSERT_EQ(sheet() != nullptr, c.sheet != nullptr);
    if (c.sheet) {
      EXPECT_EQ(sheet()->findChild<KitIcon*>()->glyph(), c.sheet);
      // An empty answer does not equal denied, so a permission refused for good beforehand expects
      // the settings text too.
      EXPECT_EQ(sheetText("PermissionMessage"),
                c.answer == Status::denied ? "denied text" : "settings text");
      press("PermissionClose");
      EXPECT_FALSE(sheet());
    }
    // In the closed-page case the context was already deleted above.
    if (!c.pageClosedDuringPrompt) delete context;
  }
  EXPECT_EQ(retries, 0) << "closing a sheet runs no action";
}

TEST_F(PermissionTest, DeniedSheetRetriesAndClosesWithAScreenshot) {
  auto shown = utils.showPermissionDeniedBottomSheet(
      page, "We need access to your contacts to link this person.", [this] { ++retries; });
  clock.advance(StupidBottomSheet::kEnterMs);
  EXPECT_EQ(sheetText("PermissionTitle"), "Permission Required");
  EXPECT_EQ(sheet()->findChild<KitIcon*>()->color(), theme.theme().colors.primary);
  test::saveScreenshot(window.grab().toImage(), "permission_denied_sheet");
  press("PermissionAction");
  EXPECT_EQ(retries, 1);
  EXPECT_FALSE(sheet());
  // Run to its end after the sheet has closed, so the coroutine is finished before the fixture
  // goes.
  test::runTask(std::move(shown));
}

TEST_F(PermissionTest, SettingsSheetOpensTheSystemSettingsUnlessTheCallerActs) {
  // With no action passed, the sheet's button falls back to the service's openAppSettings().
  auto shown = utils.showPermissionPermanentlyDeniedBottomSheet(
      page, "Contacts access is off. Turn it on for Meridale in the system settings.");
  clock.advance(StupidBottomSheet::kEnterMs);
  EXPECT_EQ(sheet()->findChild<KitIcon*>()->color(), QColor(0xF4, 0x43, 0x36));
  test::saveScreenshot(window.grab().toImage(), "permission_settings_sheet");
  press("PermissionAction");
  EXPECT_EQ(service.settingsOpened, 1);
  EXPECT_FALSE(sheet());
  test::runTask(std::move(shown));

  int own = 0;
  auto custom =
      utils.showPermissionPermanentlyDeniedBottomSheet(page, "settings text", [&] { ++own; });
  clock.advance(StupidBottomSheet::kEnterMs);
  press("PermissionAction");
  EXPECT_EQ(own, 1);
  // Still 1 from the first sheet: the caller's own action replaced the opening of the settings.
  EXPECT_EQ(service.settingsOpened, 1);
  test::runTask(std::move(custom));
}

TEST(NoAddressBookPermissionTest, AnswersRestricted) {
  NoAddressBookPermissionService service;
  PermissionUtils utils(service);
  QWidget context;
  // The retry callback is empty, which is fine here because no sheet comes up to call it.
  EXPECT_FALSE(test::runTask(utils.checkPermission(&context, "a", {}, "b")));
  EXPECT_FALSE(context.findChild<PermissionDeniedBottomSheet*>());
}

}  // namespace
}  // namespace meridale
