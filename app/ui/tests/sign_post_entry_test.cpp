/*
 * Shows tutorial signs in a real window and checks their geometry, pixels, reaction to clicks,
 * keys and scrolling, and what the onboarding fake records. A typical case adds a target, calls
 * showPage() to build the overlay, then waitForSign() until the card is open. Two kinds of time
 * are at work: animations and queue delays move with the manual clock, while painting and
 * measuring need the real event loop. That is why many checks poll with waitFor(), some of them
 * moving the clock inside the condition.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/anchored_overlay/anchored_overlay.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/sign_post/sign_post_entry_widget.h"
#include "app/ui/sign_post/sign_post_manager.h"
#include "app/ui/sign_post/sign_post_overlay.h"
#include "app/ui/sign_post/tutorial_sign_post.h"
#include "app/ui/tests/fake_sign_post_onboarding.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/errors.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/vell_effects/effect_extensions.h"

namespace meridale {
namespace {

const QColor kPage(0xdfe3ea);

// Polls about every 5 ms while the event loop runs. The condition is called once more after the
// loop, so a state reached during the last wait still counts. It therefore runs at least twice:
// one that does clock.advance(50) and succeeds at once has moved the clock by 100 ms.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < timeoutMs) QTest::qWait(5);
  return condition();
}

Decoration stadium() {
  Decoration d;
  d.radii = {999, 999, 999, 999};
  return d;
}

// A page with two tutorial buttons inside a scroll area, wrapped in a sign-post overlay.
struct SignPostPageFixture : ::testing::Test {
  // Clock, theme and locale are attached to the window before showPage() puts the page into it.
  // The onboarding load is finished here too, so signs added later are not held back by it.
  SignPostPageFixture() {
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, *AppLocale::parse(u"en"));
    window.resize(400, 700);
    onboarding.finishLoad();
  }

  QPushButton* addButton(const QString& id, const QPoint& at, Sign::EffectBuilder effect = {}) {
    auto* button = new QPushButton("Add");
    button->setFlat(true);
    button->setFixedSize(120, 40);
    QObject::connect(button, &QPushButton::clicked, [this] { ++buttonClicks; });
    auto* post =
        new TutorialSignPost(button, "Add a person or a place to follow their time.", id, "Add new",
                             std::move(effect), {.anchorShape = stadium()}, content);
    post->move(at);
    // Qt does not show a child added to a parent that is already visible, so targets added after
    // showPage() need this call. Earlier ones appear together with the page.
    if (content->isVisible()) post->show();
    return button;
  }

  void showPage() {
    scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    overlay = new SignPostOverlay(scroll, [this] { return &onboarding; });
    layout->addWidget(overlay);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // `overlay` is null before showPage(), so this and current() must come after it.
  SignPostManager& manager() const { return *overlay->manager(); }
  QString current() const {
    return manager().currentSign() ? manager().currentSign()->id : QString();
  }
  // The result is null when the host has no entries and also when its last one is of another type.
  // The const_cast is needed because this const method sees `window` as const, while the host
  // lookup takes a plain pointer.
  SignPostEntryWidget* entry() const {
    const auto entries = OverlayHost::of(const_cast<QWidget*>(&window))->entries();
    return entries.isEmpty() ? nullptr : qobject_cast<SignPostEntryWidget*>(entries.last());
  }

  // Lets frames and the queue delay pass until a sign is on screen and its card is open.
  SignPostEntryWidget* waitForSign() {
    // Each poll moves the clock by 50 ms, so a queued sign's one-second wait takes about 20 polls
    // after its frame.
    EXPECT_TRUE(waitFor([&] {
      clock.advance(50);
      return entry() && entry()->popover()->controller()->isVisible();
    }));
    // Carries the 300 ms backdrop fade past its end, so pixel checks see the final opacity.
    clock.advance(400);
    EXPECT_TRUE(waitFor([&] { return entry()->targetRect().has_value(); }));
    return entry();
  }

  // Through the window system, so the widget under the pointer gets it.
  void clickAt(QWidget* w) {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      w->mapTo(&window, w->rect().center()));
  }

  QRectF windowRect(QWidget* w) const { return QRectF(w->mapTo(&window, QPoint()), w->size()); }

  // Order matters here: members are destroyed in reverse, so the window goes before the
  // onboarding, theme and clock whose addresses were handed out.
  ManualAnimationClock clock;
  ThemeProvider theme{getLightTheme(0)};
  test::FakeSignPostOnboarding onboarding;
  QWidget window;
  QWidget* content = [] {
    auto* page = new QWidget;
    page->setFixedSize(380, 1600);
    page->setAutoFillBackground(true);
    page->setPalette(kPage);
    return page;
  }();
  QScrollArea* scroll = nullptr;
  SignPostOverlay* overlay = nullptr;
  int buttonClicks = 0;
};

TEST_F(SignPostPageFixture, DimsThePageAroundTheTargetAndShowsTheCardBelowIt) {
  QPushButton* button = addButton("add_new", {140, 200});
  showPage();
  SignPostEntryWidget* shown = waitForSign();
  ASSERT_TRUE(shown);
  EXPECT_EQ(current(), "add_new");
  const QRectF target = windowRect(button);
  EXPECT_EQ(shown->targetRect(), target);
  // The tap box keeps the button's size but is shifted from (140, 200) to (136, 196), still 120 by
  // 40.
  EXPECT_EQ(windowRect(shown->tapBox()), target.translated(-4, -4));

  // The body rectangle holds the margin, except towards the target.
  const QRectF card = shown->popover()->entry()->bodyRect().adjusted(16, 0, -16, -16);
  // With 16 removed on each side, a width of 300 means a body 332 wide. The button spans 200 to
  // 240 from top to bottom, so the card starts at 247, centred on x = 200.
  EXPECT_EQ(card.width(), 300);
  EXPECT_EQ(card.top(), target.bottom() + 7) << "just below the arrow";
  EXPECT_EQ(card.center().x(), target.center().x());

  const QImage shot = window.grab().toImage();
  test::saveScreenshot(shot, "sign_post_tutorial");
  // Half-opaque black halves each channel: kPage (223, 227, 234) becomes (111, 113, 117) in whole
  // numbers.
  const auto dimmed = [](QColor c) { return QColor(c.red() / 2, c.green() / 2, c.blue() / 2); };
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
  };
  EXPECT_TRUE(near(shot.pixelColor(20, 20), dimmed(kPage))) << "black at half opacity";
  // Inside the radius-16 hole but outside the stadium: the page shows undimmed.
  EXPECT_TRUE(near(shot.pixelColor(int(target.left()) + 6, int(target.top()) + 4), kPage));
  // Just outside the hole's corner the backdrop starts.
  EXPECT_TRUE(near(shot.pixelColor(int(target.left()) + 1, int(target.top()) + 1), dimmed(kPage)));
  // The card's surface is not dimmed.
  EXPECT_EQ(shot.pixelColor(int(card.left()) + 4, int(card.center().y())),
            ThemeProvider::colorSchemeOf(&window).surface);
}

TEST_F(SignPostPageFixture, ABobbingCardIsDrawnThroughoutItsBob) {
  const auto bob = [](QWidget*, QWidget* box) -> QWidget* {
    return oneShot(translateY(box, 0, 8), 1000, {.repeat = -1, .reverse = true});
  };
  addButton("add_new", {140, 200}, bob);
  showPage();
  SignPostEntryWidget* shown = waitForSign();
  ASSERT_TRUE(shown);
  const QColor surface = ThemeProvider::colorSchemeOf(&window).surface;
  // Six samples 170 ms apart cover 1020 ms, a little more than one pass, so the card is caught at
  // several different shifts.
  for (int step = 0; step < 6; ++step) {
    clock.advance(170);
    // The body holds a margin but towards the target; the bob moves the card down by up to 8.
    const QRectF card = shown->popover()->entry()->bodyRect().adjusted(16, 0, -16, -16);
    const QImage shot = window.grab().toImage();
    if (step == 0) test::saveScreenshot(shot, "sign_post_bobbing");
    // A point 12 pixels above the bottom edge stays on the card for a downward shift of up to 8.
    EXPECT_EQ(shot.pixelColor(int(card.left()) + 20, int(card.bottom()) - 12), surface) << step;
  }
}

TEST_F(SignPostPageFixture, TheBackdropFadesInOver300Ms) {
  addButton("add_new", {140, 200});
  showPage();
  // waitForSign() does not fit here, as its extra 400 ms would finish the fade before it could be
  // sampled.
  ASSERT_TRUE(waitFor([&] {
    clock.advance(16);
    return entry();
  }));
  // The card opens after the entry's first frame, which needs no clock time.
  ASSERT_TRUE(waitFor([&] { return entry()->popover()->controller()->viewState(); }));
  const auto red = [&] { return window.grab().toImage().pixelColor(20, 20).red(); };
  // A fade to half opacity has reached a quarter after 150 ms: 223 * 0.75 is about 167. After 300
  // ms it is 223 * 0.5, about 111.
  clock.advance(150);
  EXPECT_NEAR(red(), kPage.red() * 0.75, 4) << "half way";
  clock.advance(150);
  EXPECT_NEAR(red(), kPage.red() * 0.5, 2);
}

TEST_F(SignPostPageFixture, AReleaseOnTheTargetClosesTheSignWithNextOnce) {
  QPushButton* button = addButton("add_new", {140, 200});
  showPage();
  ASSERT_TRUE(waitForSign());
  addButton("slider", {140, 500});
  ASSERT_TRUE(waitFor([&] { return manager().queuedIds() == QStringList({"slider"}); }));
  clickAt(button);
  clickAt(button);
  EXPECT_EQ(buttonClicks, 0) << "the target receives nothing";
  // The sign stays current through the 300 ms close, and the last millisecond moves the manager
  // on.
  clock.advance(299);
  EXPECT_EQ(current(), "add_new");
  clock.advance(1);
  EXPECT_EQ(current(), "slider");
  EXPECT_EQ(onboarding.seen, QSet<QString>({"add_new"}));
  EXPECT_EQ(onboarding.saves, 1) << "the second release must not mark the next sign";
}

TEST_F(SignPostPageFixture, DismissMarksTheCurrentAndEveryQueuedSign) {
  QPushButton* button = addButton("add_new", {140, 200});
  showPage();
  SignPostEntryWidget* shown = waitForSign();
  ASSERT_TRUE(shown);
  addButton("slider", {140, 500});
  ASSERT_TRUE(waitFor([&] { return manager().queuedIds() == QStringList({"slider"}); }));
  auto* dismiss = shown->findChild<QWidget*>("SignPostDismiss");
  ASSERT_TRUE(dismiss);
  clickAt(dismiss);
  clock.advance(299);
  EXPECT_EQ(current(), "add_new") << "the card closes first";
  clock.advance(1);
  EXPECT_EQ(current(), "");
  EXPECT_EQ(onboarding.seen, QSet<QString>({"add_new", "slider"}));
  // The manager has let go of the sign, but its widget may need a turn of the event loop to leave
  // the host. Until then it would cover the button.
  ASSERT_TRUE(waitFor([&] { return !entry(); }));
  clickAt(button);
  EXPECT_EQ(buttonClicks, 1) << "with the sign gone the page takes clicks again";
}

TEST_F(SignPostPageFixture, ASignClosedFromTheKeysLeavesThemOnItsTarget) {
  QPushButton* button = addButton("add_new", {140, 200});
  showPage();
  // hasFocus() and QApplication::focusWidget() depend on the window being active, so the focus
  // checks below need this.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  SignPostEntryWidget* shown = waitForSign();
  ASSERT_TRUE(shown);
  auto* dismiss = shown->findChild<QWidget*>("SignPostDismiss");
  ASSERT_TRUE(dismiss);
  dismiss->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(dismiss->hasFocus());
  QTest::keyClick(dismiss, Qt::Key_Space);
  clock.advance(300);
  ASSERT_TRUE(waitFor([&] { return !entry(); }));
  EXPECT_EQ(QApplication::focusWidget(), button) << "not the page behind the closed card";
}

TEST_F(SignPostPageFixture, TheCardFollowsAScrolledTargetOneFrameLater) {
  QPushButton* button = addButton("add_new", {140, 300});
  showPage();
  SignPostEntryWidget* shown = waitForSign();
  ASSERT_TRUE(shown);
  const QRectF before = shown->targetRect().value();
  const double cardTop = shown->popover()->entry()->bodyRect().top();

  scroll->verticalScrollBar()->setValue(100);
  // The tap box moves with the scroll at once, while the measured rectangle still has the old
  // place, y 300 instead of 200.
  EXPECT_EQ(windowRect(shown->tapBox()), windowRect(button).translated(-4, -4));
  EXPECT_EQ(shown->targetRect(), before) << "measured again only after the frame";
  // The measurement needs just a frame, so the clock stands still here. The card's own move is
  // polled with the clock running as well.
  ASSERT_TRUE(waitFor([&] { return shown->targetRect() == before.translated(0, -100); }));
  ASSERT_TRUE(waitFor([&] {
    clock.advance(50);
    return shown->popover()->entry()->bodyRect().top() == cardTop - 100;
  }));
}

// A target that can no longer be measured ends its sign unmarked.
struct TargetGone {
  // Becomes the end of the generated test name, so it must be unique and made of letters, digits
  // or underscores.
  const char* name;
  std::function<void(QPushButton*)> end;
};

struct SignPostTargetGone : SignPostPageFixture, ::testing::WithParamInterface<TargetGone> {};

TEST_P(SignPostTargetGone, EndsTheSignWithoutMarkingIt) {
  QPushButton* button = addButton("add_new", {140, 200});
  showPage();
  ASSERT_TRUE(waitForSign());
  GetParam().end(button);
  ASSERT_TRUE(waitFor([&] { return current().isEmpty() && !entry(); }));
  EXPECT_EQ(onboarding.saves, 0);
}

// The second case hides the button's parent, not the button, so a target made invisible through an
// ancestor counts as gone too.
INSTANTIATE_TEST_SUITE_P(
    Table, SignPostTargetGone,
    ::testing::Values(TargetGone{"deleted", [](QPushButton* b) { delete b; }},
                      TargetGone{"hidden", [](QPushButton* b) { b->parentWidget()->hide(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignPostPageFixture, AStoredSignWaitsForShowSign) {
  auto* button = new QPushButton("Me");
  new TutorialSignPost(button, "Slide any slider horizontally.", "slider", "Time Slider", {},
                       {.addToQueue = false}, content);
  showPage();
  ASSERT_TRUE(waitFor([&] { return manager().storedIds() == QStringList({"slider"}); }));
  // Twice the one-second queue delay, so a sign that had been queued by mistake would be due.
  clock.advance(2000);
  EXPECT_FALSE(entry());
  manager().showSign("slider");
  EXPECT_TRUE(waitForSign());
}

TEST(SignPostOverlayTest, OfFailsOutsideAnOverlay) {
  QWidget lonely;
  EXPECT_THROW(SignPostOverlay::of(&lonely), BadStateError);
}

}  // namespace
}  // namespace meridale
