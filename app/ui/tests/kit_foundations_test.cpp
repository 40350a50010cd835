/*
 * Tests the small parts other widgets are built on: theme values, callbacks tied to a painted
 * frame, focus of scroll areas, lists of children kept by key, the spinner, the skeleton and the
 * settings listener. Much of this happens on a later turn of the event loop, so the tests first
 * check that nothing has happened yet, then run the loop and check again. The spinner is the
 * exception and takes its time from a clock moved by hand.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/kit/custom_skeleton.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/kit/keyed_children.h"
#include "app/ui/kit/scroll_area_focus.h"
#include "app/ui/kit/settings_box_listener_mixin.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_time_scale.h"

namespace meridale {
namespace {

TEST(ThemeRolesTest, KitRolesAndTypeScaleKeepTheToolkitDefaults) {
  const AppTheme dark = getDarkTheme(0), light = getLightTheme(0);
  EXPECT_EQ(dark.focus, withOpacity(Qt::white, 0.12));
  EXPECT_EQ(light.focus, withOpacity(Qt::black, 0.12));
  EXPECT_EQ(dark.disabled, withOpacity(Qt::white, 0.38));
  EXPECT_EQ(light.disabled, withOpacity(Qt::black, 0.38));
  // These roles are tied to other colours of the same theme, so the relation is checked in both
  // themes instead of fixed values.
  for (const AppTheme* t : {&dark, &light}) {
    EXPECT_EQ(t->badge, t->colors.error);
    EXPECT_EQ(t->textButtonForeground, t->colors.primary);
    EXPECT_EQ(t->canvas, t->colors.surface);
    EXPECT_EQ(t->bodyMedium.color, t->colors.onSurface);
    EXPECT_EQ(t->hint.color, withOpacity(t->colors.onSurface, 0.5));
  }
  EXPECT_EQ(dark.hint.size, 14);
  EXPECT_EQ(light.hint.size, 15);
  const struct {
    const char* name;
    AppTheme::TextStyle style;
    double size;
    int weight;
    double lineHeightPx;
  } scale[] = {
      {"titleLarge", dark.titleLarge, 22, 400, 28}, {"titleMedium", dark.titleMedium, 16, 500, 24},
      {"titleSmall", dark.titleSmall, 14, 500, 20}, {"bodyMedium", dark.bodyMedium, 14, 400, 20},
      {"bodySmall", dark.bodySmall, 12, 400, 16},   {"labelMedium", dark.labelMedium, 12, 500, 16}};
  for (const auto& s : scale) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.style.size, s.size);
    EXPECT_EQ(s.style.weight, s.weight);
    // A style stores its line height as a factor of the text size, while the table gives pixels:
    // titleLarge has 28 / 22, about 1.27, and times 22 that is 28 again.
    EXPECT_DOUBLE_EQ(s.style.lineHeight * s.style.size, s.lineHeightPx);
  }
  const QFont font = dark.titleMedium.font(dark.fontFamily);
  EXPECT_EQ(font.pixelSize(), 16);
  EXPECT_EQ(font.weight(), QFont::Medium);
  EXPECT_EQ(font.family(), "Inter");
}

TEST(ThemeRolesTest, WeightAxisMapsToQtWeights) {
  // Values outside 100 to 900 go to the nearest end, so 0 is Thin and 1000 is Black. 640 lies
  // between two steps and goes to 600.
  const std::pair<int, QFont::Weight> cases[] = {
      {100, QFont::Thin},     {400, QFont::Normal}, {500, QFont::Medium},
      {600, QFont::DemiBold}, {700, QFont::Bold},   {900, QFont::Black},
      {0, QFont::Thin},       {1000, QFont::Black}, {640, QFont::DemiBold}};
  for (const auto& [wght, weight] : cases) EXPECT_EQ(fontWeightForAxis(wght), weight) << wght;
}

// The window is exposed before a test starts, because a hidden window gets no paint events and the
// frame callbacks wait for them.
struct ShownRoot : ::testing::Test {
  ShownRoot() {
    root.resize(200, 100);
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
  }
  QWidget root;
};

TEST_F(ShownRoot, PostFrameRunsAfterTheNextPaintUnlessItsContextIsGone) {
  auto* child = new QWidget(&root);
  child->setGeometry(0, 0, 50, 50);
  child->show();
  auto* doomed = new QWidget(&root);
  struct PaintSeen : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
      // Once set, the flag stays set when other events follow. Returning false lets the event go
      // on to the widget, which must still paint.
      painted |= e->type() == QEvent::Paint;
      return false;
    }
  } seen;
  child->installEventFilter(&seen);
  bool ran = false, doomedRan = false;
  postFrame(child, [&] {
    EXPECT_TRUE(seen.painted);  // the frame was drawn before
    ran = true;
  });
  postFrame(doomed, [&] { doomedRan = true; });
  // The callback must not run inside the postFrame call itself.
  EXPECT_FALSE(ran);
  delete doomed;
  // Once the first callback has run, a frame has passed, so the one for the deleted widget has had
  // its chance too.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 2000));
  EXPECT_FALSE(doomedRan);
}

TEST_F(ShownRoot, PostFrameRunsWithoutItsFrameWhenTheWindowNeverPaints) {
  // This first round lets the paints left from showing the window pass. Otherwise one of them
  // could serve as the frame the second callback waits for.
  bool settled = false;
  postFrame(&root, [&] { settled = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 2000));
  // With updates off Qt sends the window no update request: its frame never comes.
  root.setUpdatesEnabled(false);
  bool ran = false;
  postFrame(&root, [&] { ran = true; });
  // The callback has to come without a paint here, so it gets a longer limit than elsewhere,
  // stretched by the time scale of the tests.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000 * test::kTimeScale));
}

TEST_F(ShownRoot, AfterFirstFrameWaitsUntilTheWidgetIsShown) {
  auto* hidden = new QWidget(&root);
  hidden->hide();
  bool ran = false;
  afterFirstFrame(hidden, [&] { ran = true; });
  // A second callback on the visible root shows that a frame has passed while the hidden widget is
  // still waiting.
  bool other = false;
  postFrame(&root, [&] { other = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return other; }, 2000));
  EXPECT_FALSE(ran);
  hidden->show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 2000));
}

TEST(ScrollAreaFocusTest, APageIsATabStopOnlyWhileItHasSomethingToScroll) {
  QScrollArea scroll;
  scroll.resize(200, 200);
  auto* content = new QWidget;
  // 100 pixels fit into the 200 pixel high area, so there is nothing to scroll; the 600 set later
  // do not fit.
  content->setFixedSize(180, 100);
  scroll.setWidget(content);
  focusOnlyWhenScrollable(&scroll);
  scroll.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
  EXPECT_EQ(scroll.focusPolicy(), Qt::NoFocus);

  content->setFixedSize(180, 600);
  // The scroll range follows the new size on a later turn, so the policy is waited for in both
  // directions.
  EXPECT_TRUE(QTest::qWaitFor([&] { return scroll.focusPolicy() == Qt::StrongFocus; }));
  content->setFixedSize(180, 100);
  EXPECT_TRUE(QTest::qWaitFor([&] { return scroll.focusPolicy() == Qt::NoFocus; }));
}

TEST(KeyedChildrenTest, ReusesCreatesDeletesAndReordersByKey) {
  QWidget parent;
  auto* layout = new QVBoxLayout(&parent);
  auto* header = new QLabel("header");
  layout->addWidget(header);
  // The keyed children start at layout index 1, which leaves the header at index 0 out of their
  // reach.
  KeyedChildren<QString> children(layout, 1);
  QStringList created, updated;
  const auto create = [&](const QString& key) {
    created << key;
    return new QLabel(key);
  };
  const auto update = [&](const QString& key, QWidget*) { updated << key; };
  children.sync({"a", "b", "c"}, create, update);
  // Guarded pointers show later whether a widget was kept or deleted.
  QPointer<QWidget> a = children.widgetFor("a"), b = children.widgetFor("b"),
                    c = children.widgetFor("c");
  // Drops b, moves c to the front, adds d and names a twice. The second a is ignored, so three
  // widgets remain: c, a and d.
  children.sync({"c", "a", "d", "a"}, create, update);
  EXPECT_EQ(created, (QStringList{"a", "b", "c", "d"}));
  // The update function runs for reused widgets and not for new ones: the first sync adds nothing
  // to this list, and neither does d.
  EXPECT_EQ(updated, (QStringList{"c", "a"}));
  EXPECT_EQ(children.widgetFor("a"), a);
  EXPECT_EQ(children.widgetFor("c"), c);
  EXPECT_EQ(children.widgetFor("b"), nullptr);
  EXPECT_EQ(children.size(), 3u);
  // The dropped widget is already out of the lookup but is deleted later, so the deferred deletion
  // is delivered before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(b.isNull());
  QStringList order;
  for (int i = 0; i < layout->count(); ++i)
    order << static_cast<QLabel*>(layout->itemAt(i)->widget())->text();
  EXPECT_EQ(order, (QStringList{"header", "c", "a", "d"}));
}

TEST(SpinnerTest, IndeterminateArcTaggedLoading) {
  QWidget root;
  ManualAnimationClock clock;
  AncestorLookup::provide(&root, &clock);
  root.resize(40, 40);
  root.setAutoFillBackground(true);
  QPalette p = root.palette();
  p.setColor(QPalette::Window, QColor(0x111111));
  root.setPalette(p);
  auto* spinner = new Spinner(Qt::white, &root);
  spinner->setGeometry(8, 8, 24, 24);
  root.show();
  EXPECT_EQ(spinner->objectName(), "loading");
  // The arc grows in the first half of a cycle and shrinks in the second, turning on.
  const double early = Spinner::arcAt(100).sweepDegrees, mid = Spinner::arcAt(660).sweepDegrees,
               late = Spinner::arcAt(1300).sweepDegrees;
  EXPECT_GT(mid, early);
  EXPECT_GT(mid, late);
  EXPECT_NE(Spinner::arcAt(0).startDegrees, Spinner::arcAt(1333).startDegrees);
  clock.advance(500);
  const QImage shot = root.grab().toImage();
  test::saveScreenshot(shot, "spinner");
  // The background 0x111111 has a lightness of 17, so a pixel above 200 can come only from the
  // white arc. The point (20, 20) is the middle of the spinner: 8 + 24 / 2.
  int lit = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) lit += shot.pixelColor(x, y).lightness() > 200;
  EXPECT_GT(lit, 15);
  EXPECT_LT(shot.pixelColor(20, 20).lightness(), 40);  // hollow
}

TEST(CustomSkeletonTest, RepaintsOnlyForANewColourAndLooksTheSame) {
  QWidget root;
  auto* layout = new QVBoxLayout(&root);
  auto* text = new QLabel("12:30");
  auto* skeleton = new CustomSkeleton(QColor(66, 66, 66), text);
  layout->addWidget(skeleton);
  root.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
  // The skeleton takes its size from the widget it wraps, so the layout does not jump when one
  // replaces the other.
  EXPECT_EQ(skeleton->sizeHint(), text->sizeHint());

  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      // Counts paint events and passes them on, so the skeleton paints as usual.
      paints += e->type() == QEvent::Paint;
      return false;
    }
  } counter;
  skeleton->installEventFilter(&counter);
  // Frames are awaited through a probe in the margin, clear of the skeleton.
  auto* probe = new QWidget(&root);
  probe->setGeometry(0, 0, 1, 1);
  probe->show();
  // Returns after a frame of the window has been drawn. Waiting on the skeleton itself could cause
  // a paint of its own and spoil the count.
  const auto waitFrame = [&] {
    bool framed = false;
    postFrame(probe, [&] { framed = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return framed; }, 2000));
  };
  waitFrame();  // paints left from showing
  const QImage before = skeleton->grab().toImage();
  // Grabbing a widget paints it and so counts as well. The counter is therefore cleared after the
  // first grab and read before the second.
  counter.paints = 0;
  skeleton->setSkeletonColor(QColor(66, 66, 66));
  waitFrame();
  EXPECT_EQ(counter.paints, 0);
  skeleton->setSkeletonColor(withOpacity(Qt::white, 0.05));
  waitFrame();
  EXPECT_EQ(counter.paints, 1);
  EXPECT_EQ(skeleton->grab().toImage(), before);
  // Without a wrapped widget the size is 0 × 0.
  EXPECT_EQ(CustomSkeleton(Qt::black, nullptr).sizeHint(), QSize(0, 0));
}

// A minimal widget with the mixin. QWidget comes first among the bases, so it is already built
// when the mixin receives this, and it is still there when the mixin is destroyed.
class SettingsHost : public QWidget, public SettingsBoxListenerMixin {
 public:
  SettingsHost(Box& box, int* refreshes)
      : SettingsBoxListenerMixin(this, box), m_refreshes(refreshes) {
    initSettingsListener();
  }
  using SettingsBoxListenerMixin::disposeSettingsListener;

 protected:
  void onSettingsChanged() override {
    // Counts before passing the call on to the mixin, whose own handling still takes place.
    ++*m_refreshes;
    SettingsBoxListenerMixin::onSettingsChanged();
  }

 private:
  // Points to a number owned by the test, which can thus be read after the host is gone.
  int* m_refreshes;
};

// The order of the members matters: the store opens in the folder, the box comes from the store
// and the settings wrap the box. They are taken down the other way round.
struct SettingsListenerFixture : ::testing::Test {
  SettingsListenerFixture()
      : store(dir.path()),
        box(*test::runTask(store.openBox(SettingsBox::kBoxName))),
        settings(box) {}
  QTemporaryDir dir{test::tempRoot() + "/listener-XXXXXX"};
  BoxStore store;
  Box& box;
  SettingsBox settings;
};

TEST_F(SettingsListenerFixture, ChangesOfOneTurnGiveOneRefresh) {
  int refreshes = 0;
  SettingsHost host(box, &refreshes);
  EXPECT_EQ(&host.settingsBox().box(), &box);
  {
    // The writes change the box at once; they are awaited only after the turn.
    auto a = settings.set(SettingsBox::kShowSeconds, true);
    auto b = settings.set(SettingsBox::kSliderSteps, 48);
    auto c = settings.set(SettingsBox::kUse24HourFormat, true);
    // The three writes have changed the box, but the refresh waits for the event loop, which lets
    // it stand for all of them.
    EXPECT_EQ(refreshes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    // Waiting for a write earlier could have run the event loop between the writes and split the
    // single refresh.
    test::runTask(std::move(a));
    test::runTask(std::move(b));
    test::runTask(std::move(c));
  }
  // Any key counts, read by the host or not; so does clearing at sign-out.
  test::runTask(settings.set(SettingsBox::kAlwaysShowLocalizedWidgetClock, true));
  QCoreApplication::processEvents();
  EXPECT_EQ(refreshes, 2);
  test::runTask(settings.clearExceptWindowGeometry());
  QCoreApplication::processEvents();
  EXPECT_EQ(refreshes, 3);
  // A removed host is not refreshed any more.
  host.disposeSettingsListener();
  // The write still succeeds and changes the box; the count stays at 3 because the host no longer
  // listens.
  test::runTask(settings.set(SettingsBox::kShowSeconds, false));
  QCoreApplication::processEvents();
  EXPECT_EQ(refreshes, 3);
}

TEST_F(SettingsListenerFixture, DestroyedHostIsNeverCalled) {
  int refreshes = 0;
  auto host = std::make_unique<SettingsHost>(box, &refreshes);
  auto write = settings.set(SettingsBox::kShowSeconds, true);  // queues a refresh
  // The host goes after the refresh is queued and before it is delivered, so the queued call has
  // to go with it.
  host.reset();
  QCoreApplication::processEvents();
  test::runTask(std::move(write));
  // A write made after the host is gone checks that its listener was removed too, not just the
  // queued refresh.
  test::runTask(settings.set(SettingsBox::kShowSeconds, false));
  QCoreApplication::processEvents();
  EXPECT_EQ(refreshes, 0);
}

}  // namespace
}  // namespace meridale
