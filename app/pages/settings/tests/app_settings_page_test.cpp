/*
 * Drives the app settings page in a test window and checks what its rows show, what they store,
 * and how the list scrolls, takes focus and hovers. The fixture builds the page from the base
 * fixture's services and puts recorders in place of the tick, tray and always-on-top calls. A test
 * opens the page, acts on a row or on the settings box, settles, and then compares the widgets
 * with the store. Ticks go through a real SfxService down to an engine that only notes their
 * volumes. A tray switch waits on a Completer, so the test decides when it ends and whether it
 * fails.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <map>
#include <set>

#include "app/pages/settings/app_settings_page.h"
#include "app/pages/settings/app_settings_tiles.h"
#include "app/pages/settings/settings_rows.h"
#include "app/pages/settings/tests/settings_pages_fixture.h"
#include "app/services/start_at_login/start_at_login.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_switch.h"
#include "app/ui/tags/tag_clock_mode.h"
#include "app/ui/tests/screenshot.h"
#include "app/utils/feedback.h"
#include "app/utils/sfx_service.h"
#include "platform/autostart/xdg_autostart.h"

namespace meridale::settings_test {
namespace {

// Adds each volume to a list it does not own. The list lives in the engine, so the engine has to
// outlive the sounds it loaded.
class CountingSound : public SoundSource {
 public:
  explicit CountingSound(std::vector<double>& played) : m_played(played) {}
  void play(double volume) override { m_played.push_back(volume); }

 private:
  std::vector<double>& m_played;
};

// Every sound loaded here shares one list, so the list gives the ticks in the order they were
// played, whichever sound the service used.
class CountingEngine : public SoundEngine {
 public:
  QCoro::Task<void> start() override { co_return; }
  // The bytes are ignored: nothing is decoded, and a test needs no audio device.
  QCoro::Task<std::unique_ptr<SoundSource>> load(QByteArray) override {
    co_return std::make_unique<CountingSound>(played);
  }
  std::vector<double> played;
};

class AppSettingsPageTest : public SettingsPagesTest {
 protected:
  // The tag mode and the haptic backend are global and would carry over from one test to the next.
  // Setting a backend returns the one it replaces, which is kept for the destructor.
  AppSettingsPageTest() {
    resetInMemoryTagModeForTesting();
    runTask(sfx.init());
    previousHaptics = setHapticBackend([this](const char*) { ++haptics; });
  }
  // The backend set above captures this object, so it has to be taken out before the object is
  // gone.
  ~AppSettingsPageTest() override {
    setHapticBackend(previousHaptics);
    resetInMemoryTagModeForTesting();
  }

  // The recorders go in first and adjust runs after them, so a test can replace any service or
  // take one away before the page receives the set.
  AppSettingsPage* open(std::function<void(SettingsPageServices&)> adjust = {}) {
    SettingsPageServices s = services();
    s.playTick = [this](double volume) { sfx.playTick(volume); };
    // The call is counted before the wait, and trayFails is read after it, so a test can still
    // choose the outcome while the switch is running. A failure throws before the write, which
    // leaves the stored value as it was.
    s.toggleSystemTrayMode = [this](bool enable) -> QCoro::Task<> {
      ++traySwitches;
      auto waiting = trayDone.future();
      co_await std::move(waiting);
      if (trayFails) throw std::runtime_error("no tray");
      co_await settings.set(SettingsBox::kShowInSystemTray, enable);
    };
    s.setAlwaysOnTop = [this](bool onTop) { alwaysOnTop = onTop; };
    if (adjust) adjust(s);
    return show(new AppSettingsPage(*settingsBox, std::move(s)));
  }
  // Reads the check box on screen and not the store, so a test can hold one against the other.
  static bool checked(AppSettingsPage* page, const BoxSetting<bool>& setting) {
    return checkBoxOf(page->row(setting.key))->isChecked();
  }
  static QString dropdownText(AppSettingsPage* page, const char* key) {
    return dropdownOf(page->row(key))->currentText();
  }
  // The write behind a row is a task; settling lets it finish before the caller reads the store.
  void click(AppSettingsPage* page, const char* key) {
    checkBoxOf(page->row(key))->click();
    settle();
  }

  // Declared above sfx, as is micros: members are initialised in this order, and sfx takes the
  // engine and a clock that counts micros up.
  std::shared_ptr<CountingEngine> engine = std::make_shared<CountingEngine>();
  std::int64_t micros = 0;
  // Each reading of this clock is 100000 further on than the last (100000, 200000, ...), so no two
  // ticks carry the same time.
  SfxService sfx{engine, [this] { return micros += 100000; }};
  // As long as this is not completed, a tray switch that has begun stays in its busy state.
  Completer<void> trayDone;
  bool trayFails = false;
  int traySwitches = 0;
  // Empty until the page calls the service, which tells a missing call from a call with false.
  std::optional<bool> alwaysOnTop;
  int haptics = 0;
  HapticBackend previousHaptics;
};

TEST_F(AppSettingsPageTest, AFreshInstallationShowsTheDefaults) {
  // Set before the page opens, so that its notifications switch starts out on.
  setSettings(AuthorizationStatus::authorized);
  AppSettingsPage* page = open();
  settle(1000);
  test::saveScreenshot(window.grab().toImage(), "app_settings_top");
  // Each setting is compared twice: in its row and as the store reads it. Nothing has been stored,
  // so both have to come from the same default.
  const std::pair<const BoxSetting<bool>*, bool> checks[] = {
      {&SettingsBox::kShowSeconds, false},         {&SettingsBox::kUse24HourFormat, false},
      {&SettingsBox::kShowZeroForNoDiff, false},   {&SettingsBox::kShowInSystemTray, false},
      {&SettingsBox::kAlwaysOnTop, false},         {&SettingsBox::kAlwaysShowScrollbars, true},
      {&SettingsBox::kSliderHapticFeedback, true}, {&SettingsBox::kSliderSoundEffects, true},
      {&SettingsBox::kShowSolarEvents, true},      {&SettingsBox::kCloudNotifications, true}};
  for (const auto& [setting, shown] : checks) {
    SCOPED_TRACE(setting->key);
    EXPECT_EQ(checked(page, *setting), shown);
    EXPECT_EQ(settings.get(*setting), shown);
  }
  EXPECT_EQ(dropdownText(page, "tag_clock_mode"), "Average");
  EXPECT_EQ(dropdownText(page, "visual_density"), "Standard");
  EXPECT_EQ(dropdownText(page, "slider_steps"), "15 Minutes");
  EXPECT_EQ(page->volumeTile()->percentLabel()->text(), "50%");
  EXPECT_EQ(settings.get(SettingsBox::kTagClockMode), "average");
  EXPECT_EQ(settings.get(SettingsBox::kVisualDensity), 0);
  // 96 steps over a day of 1440 minutes are 15 minutes each, which is the label checked above.
  EXPECT_EQ(settings.get(SettingsBox::kSliderSteps), 96);
  EXPECT_EQ(settings.get(SettingsBox::kSliderSoundVolume), 0.5);
  // English has no digits of its own.
  EXPECT_EQ(page->row("use_native_digits"), nullptr);
  EXPECT_TRUE(page->row("notifications")->findChild<SettingsSwitch*>()->value());
  EXPECT_TRUE(page->previewCard());
  // Opening the page stores nothing; the values above are defaults, not keys in the box.
  EXPECT_TRUE(boxKeys().isEmpty());
}

TEST_F(AppSettingsPageTest, RowsWriteTheirKeysAtOnce) {
  AppSettingsPage* page = open();
  click(page, "show_seconds");
  click(page, "use_24_hour_format");
  click(page, "always_on_top");
  EXPECT_EQ(settings.get(SettingsBox::kShowSeconds), true);
  EXPECT_EQ(settings.get(SettingsBox::kUse24HourFormat), true);
  EXPECT_EQ(settings.get(SettingsBox::kAlwaysOnTop), true);
  // This switch has two effects: the key in the box and the call that acts on the window.
  EXPECT_EQ(alwaysOnTop, true);
  EXPECT_TRUE(checked(page, SettingsBox::kShowSeconds));

  QComboBox* mode = dropdownOf(page->row("tag_clock_mode"));
  // The combo box gives this signal when a user picks an item, not when code sets the index. It
  // carries the index, so the stored value is looked up first.
  emit mode->activated(mode->findData("median"));
  settle();
  EXPECT_EQ(settings.get(SettingsBox::kTagClockMode), "median");
  EXPECT_EQ(inMemoryTagMode().mode(), TagClockMode::median);
  // A card's own switch moves only the notifier.
  inMemoryTagMode().setMode(TagClockMode::average);
  // The box still holds median while the notifier now says average. A row built from the notifier
  // would show Average here.
  page->rebuildNow();
  EXPECT_EQ(dropdownText(page, "tag_clock_mode"), "Median");

  QComboBox* steps = dropdownOf(page->row("slider_steps"));
  // 288 steps over 1440 minutes are 5 minutes each.
  emit steps->activated(steps->findData(qint64(288)));
  settle();
  EXPECT_EQ(settings.get(SettingsBox::kSliderSteps), 288);
}

TEST_F(AppSettingsPageTest, ArabicShowsTheNativeDigitsRowAndMapsTheLabels) {
  // The locale has to be in place before the page opens, since it decides whether the native
  // digits row is built at all.
  scope->setLocale(AppLocale(u"ar"));
  AppSettingsPage* page = open();
  ASSERT_TRUE(page->row("use_native_digits"));
  EXPECT_TRUE(
      page->row("use_24_hour_format")->titleLabel()->text().contains(QString::fromUtf8("٢٤")));
  EXPECT_TRUE(dropdownOf(page->row("slider_steps"))->itemText(3).contains(QString::fromUtf8("٥")));
  // The row starts on, so a single click stores false, and the labels below have to change to
  // Western digits on the open page.
  click(page, "use_native_digits");
  EXPECT_EQ(settings.get(SettingsBox::kUseNativeDigits), false);
  EXPECT_TRUE(page->row("use_24_hour_format")->titleLabel()->text().contains("24"));
  EXPECT_TRUE(descriptionOf(page->row("use_24_hour_format"))->text().contains("24"));
  EXPECT_TRUE(page->row("show_zero_for_no_diff")->titleLabel()->text().contains("0:00"));
  EXPECT_TRUE(dropdownOf(page->row("slider_steps"))->itemText(3).contains("5"));
}

// A write made elsewhere shows in the rows that are there, without building them anew.
TEST_F(AppSettingsPageTest, AWriteElsewhereUpdatesTheRowsInPlace) {
  AppSettingsPage* page = open();
  // Both pointers are taken before the writes. If the page built its rows anew, other widgets
  // would stand in their place and the comparisons below would fail.
  SettingsNavTile* seconds = page->row("show_seconds");
  SliderSoundVolumeTile* volume = page->volumeTile();
  runTask(settings.set(SettingsBox::kShowSeconds, true));
  runTask(settings.set(SettingsBox::kVisualDensity, 2));
  runTask(settings.set(SettingsBox::kTagClockMode, QStringLiteral("median")));
  runTask(settings.set(SettingsBox::kSliderSoundEffects, false));
  runTask(settings.set(SettingsBox::kSliderSoundVolume, 0.8));
  settle();
  EXPECT_EQ(page->row("show_seconds"), seconds);
  EXPECT_EQ(page->volumeTile(), volume);
  EXPECT_TRUE(checked(page, SettingsBox::kShowSeconds));
  EXPECT_FALSE(checked(page, SettingsBox::kSliderSoundEffects));
  EXPECT_EQ(dropdownText(page, "visual_density"), "Comfortable");
  EXPECT_EQ(dropdownText(page, "tag_clock_mode"), "Median");
  // Sound off disables the slider, yet the volume written after it still reaches the label: 0.8
  // reads as 80%.
  EXPECT_FALSE(volume->slider()->isEnabled());
  EXPECT_EQ(volume->percentLabel()->text(), "80%");
}

TEST_F(AppSettingsPageTest, StartAtLoginFollowsTheEntryAndARefusalPutsTheSwitchBack) {
  EXPECT_EQ(open()->row("start_at_login"), nullptr) << "no switch without the service";
  // entry plays the login entry itself. With refuse set, the service leaves it alone and returns
  // false, and the page has to read the entry again to show the truth.
  bool entry = false;
  bool refuse = false;
  std::vector<bool> asked;
  AppSettingsPage* page = open([&](SettingsPageServices& s) {
    s.startsAtLogin = [&] { return entry; };
    s.setStartsAtLogin = [&](bool on) {
      asked.push_back(on);
      if (!refuse) entry = on;
      return !refuse;
    };
  });
  settle();
  ASSERT_NE(page->row("start_at_login"), nullptr);
  EXPECT_FALSE(checkBoxOf(page->row("start_at_login"))->isChecked());
  click(page, "start_at_login");
  EXPECT_TRUE(entry);
  EXPECT_TRUE(checkBoxOf(page->row("start_at_login"))->isChecked());
  refuse = true;
  click(page, "start_at_login");
  // Both clicks reached the service: the first asked for on, the refused one for off. The switch
  // is back on because entry is still true.
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));
  EXPECT_TRUE(checkBoxOf(page->row("start_at_login"))->isChecked()) << "the entry is still there";
}

// With the real service: its first change also marks the offer made, which refreshes the page.
TEST_F(AppSettingsPageTest, TurningStartAtLoginOnShowsItOnAtOnce) {
  // The folder is named here so that the entry is written below the fixture's own directory.
  StartAtLogin startAtLogin(XdgAutostart({.appId = "org.example.Meridale",
                                          .program = "/bin/true",
                                          .folder = dir.path() + "/autostart"}),
                            *settingsBox);
  AppSettingsPage* page = open([&](SettingsPageServices& s) {
    s.startsAtLogin = [&] { return startAtLogin.isOn(); };
    s.setStartsAtLogin = [&](bool on) { return startAtLogin.set(on); };
  });
  settle();
  ASSERT_NE(page->row("start_at_login"), nullptr);
  click(page, "start_at_login");
  settle();
  EXPECT_TRUE(startAtLogin.isOn());
  EXPECT_TRUE(startAtLogin.offered());
  EXPECT_TRUE(checkBoxOf(page->row("start_at_login"))->isChecked());
}

TEST_F(AppSettingsPageTest, TheHapticSwitchShowsOnlyWithAHapticDevice) {
  // The counting backend of the fixture passes for a device, so the row is there at first.
  EXPECT_NE(open()->row(SettingsBox::kSliderHapticFeedback.key), nullptr);
  // The default backend only logs: no device would feel the pattern.
  const HapticBackend counting = setHapticBackend(previousHaptics);
  EXPECT_FALSE(hapticsAvailable());
  AppSettingsPage* page = open();
  settle();
  EXPECT_EQ(page->row(SettingsBox::kSliderHapticFeedback.key), nullptr);
  EXPECT_NE(page->row(SettingsBox::kSliderSoundEffects.key), nullptr);
  EXPECT_TRUE(settings.get(SettingsBox::kSliderHapticFeedback));
  // From here on the state is the one the destructor expects: the counting backend in place, the
  // earlier one still in previousHaptics.
  setHapticBackend(counting);
}

TEST_F(AppSettingsPageTest, VolumeStoresAndTicksOnceAtTheEndOfTheDrag) {
  AppSettingsPage* page = open();
  settle(1000);
  QScrollArea* scroll = page->findChild<QScrollArea*>();
  // The vertical margin of 260 pixels keeps the tile off the edge of the viewport, where the
  // pinned preview card could cover it.
  scroll->ensureWidgetVisible(page->volumeTile(), 0, 260);
  settle();
  test::saveScreenshot(window.grab().toImage(), "app_settings_slider");
  QSlider* slider = page->volumeTile()->slider();
  ASSERT_TRUE(slider->isEnabled());
  // The stored half shows as a handle in the middle of the track.
  EXPECT_EQ(slider->value(), SliderSoundVolumeTile::kDivisions / 2);
  // QSlider fills such an option itself only in a protected method, so the fields the style needs
  // to place the handle are copied by hand.
  QStyleOptionSlider handle;
  handle.initFrom(slider);
  handle.orientation = Qt::Horizontal;
  handle.minimum = slider->minimum();
  handle.maximum = slider->maximum();
  handle.sliderPosition = slider->sliderPosition();
  handle.subControls = QStyle::SC_SliderHandle;
  const QRect drawn =
      slider->style()->subControlRect(QStyle::CC_Slider, &handle, QStyle::SC_SliderHandle, slider);
  // The style's own margins may move the handle a little, so a tenth of the width is allowed
  // either way.
  EXPECT_NEAR(drawn.center().x(), slider->width() / 2, slider->width() / 10);

  // With the slider held down, a change of value counts as part of a drag. Each of the two changes
  // gives a haptic pulse and moves the label, while the store and the sound wait for the release.
  slider->setSliderDown(true);
  slider->setValue(12);
  slider->setValue(6);
  EXPECT_EQ(haptics, 2);
  // Six steps make 30%, so one step is 5% and the whole track has 20.
  EXPECT_EQ(page->volumeTile()->percentLabel()->text(), "30%");
  EXPECT_TRUE(engine->played.empty());
  EXPECT_EQ(settings.get(SettingsBox::kSliderSoundVolume), 0.5);
  slider->setSliderDown(false);
  settle();
  EXPECT_DOUBLE_EQ(*settings.get(SettingsBox::kSliderSoundVolume), 0.3);
  // One tick for the whole drag, at the volume it ended on; the 60% passed on the way was neither
  // stored nor heard.
  EXPECT_EQ(engine->played, std::vector<double>{0.3});

  // Asked for again, so the second drag does not depend on the first slider having outlived the
  // write.
  QSlider* again = page->volumeTile()->slider();
  again->setSliderDown(true);
  again->setValue(0);
  again->setSliderDown(false);
  settle();
  EXPECT_EQ(settings.get(SettingsBox::kSliderSoundVolume), 0.0);
  EXPECT_EQ(page->volumeTile()->percentLabel()->text(), "0%");
  // Zero is stored like any other volume but makes no sound: the list still holds only the tick at
  // 0.3.
  EXPECT_EQ(engine->played.size(), 1u);
}

TEST_F(AppSettingsPageTest, VolumeKeysStoreAtOnceAndTheWheelPassesUnlessFocused) {
  AppSettingsPage* page = open();
  settle(1000);
  QScrollArea* scroll = page->findChild<QScrollArea*>();
  scroll->ensureWidgetVisible(page->volumeTile(), 0, 260);
  settle();
  QSlider* slider = page->volumeTile()->slider();

  // The wheel over an unfocused slider leaves the volume and goes on to the page (ignored,
  // a wheel from the desktop passes to the scroll area).
  const QPoint centre = slider->rect().center();
  // The angle of -120 is one notch of a common wheel, turned down. The event goes straight to the
  // slider, and its accepted flag then tells whether the slider kept it.
  QWheelEvent wheel(centre, slider->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(slider, &wheel);
  settle();
  EXPECT_EQ(slider->value(), SliderSoundVolumeTile::kDivisions / 2);
  EXPECT_FALSE(wheel.isAccepted());

  // A key moves it one step, stored and heard at once.
  slider->setFocus();
  // Half of the 20 steps is 10; one more gives 11, and 11 / 20 is 0.55. No drag is under way, so
  // there is no release to wait for.
  QTest::keyClick(slider, Qt::Key_Right);
  settle();
  EXPECT_DOUBLE_EQ(*settings.get(SettingsBox::kSliderSoundVolume), 0.55);
  EXPECT_EQ(page->volumeTile()->percentLabel()->text(), "55%");
  EXPECT_EQ(engine->played, std::vector<double>{0.55});
}

TEST_F(AppSettingsPageTest, SoundEffectsOffDisablesTheVolumeUntilTurnedOnAgain) {
  AppSettingsPage* page = open();
  // The volume tile takes its enabled state from this switch, so the first click locks the slider
  // and the second frees it.
  click(page, "slider_sound_effects");
  EXPECT_FALSE(page->volumeTile()->slider()->isEnabled());
  click(page, "slider_sound_effects");
  EXPECT_TRUE(page->volumeTile()->slider()->isEnabled());
}

TEST_F(AppSettingsPageTest, TrayRowStartsOneSwitchAndShowsTheStoredValueAfterAFailure) {
  AppSettingsPage* page = open();
  checkBoxOf(page->row("show_in_system_tray"))->click();
  // The second click comes while the first switch is still waiting on trayDone; it must not start
  // another, or the count below would be 2.
  checkBoxOf(page->row("show_in_system_tray"))->click();
  settle();
  EXPECT_EQ(traySwitches, 1);
  EXPECT_TRUE(page->traySwitchRunning());
  EXPECT_FALSE(checkBoxOf(page->row("show_in_system_tray"))->isEnabled());

  trayFails = true;
  // The waiting switch goes on and throws before it writes. The row has to fall back to the stored
  // false, not keep the true that was clicked, and take clicks again.
  trayDone.complete();
  settle();
  EXPECT_FALSE(page->traySwitchRunning());
  EXPECT_FALSE(checked(page, SettingsBox::kShowInSystemTray));
  EXPECT_TRUE(checkBoxOf(page->row("show_in_system_tray"))->isEnabled());
}

TEST_F(AppSettingsPageTest, TheTraySwitchKeepsTheListAndTheFocusWhereTheyWere) {
  AppSettingsPage* page = open();
  settle(1000);
  auto* scroll = page->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  // Scrolled down to the row, which shows near the top.
  bar->setValue(page->row("show_in_system_tray")->mapTo(scroll->widget(), QPoint()).y() - 40);
  settle();
  const int at = bar->value();
  // At position 0 a list that jumped to its top would pass unseen, so the test needs a real
  // offset.
  ASSERT_GT(at, 0);
  // Tapped, the switch takes the focus; both rebuilds (busy, then done) keep the position.
  auto* box = checkBoxOf(page->row("show_in_system_tray"));
  // A click made from code does not move the focus as a mouse press would, so it is set first.
  box->setFocus(Qt::MouseFocusReason);
  box->click();
  settle();
  EXPECT_EQ(bar->value(), at);
  // The rows are new: the focus is on the same row, on its switch once that takes it again.
  QWidget* focus = page->window()->focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(page->row("show_in_system_tray")->isAncestorOf(focus));
  // trayFails is still false, so this time the switch ends with true in the store and its check
  // box is enabled again.
  trayDone.complete();
  settle();
  ASSERT_TRUE(checked(page, SettingsBox::kShowInSystemTray));
  EXPECT_EQ(bar->value(), at);
  EXPECT_EQ(page->window()->focusWidget(), checkBoxOf(page->row("show_in_system_tray")));
}

// Tab to a row the pinned card covers scrolls it clear of the card; one that shows stays.
TEST_F(AppSettingsPageTest, AFocusedRowScrollsClearOfThePinnedCard) {
  AppSettingsPage* page = open();
  settle(1000);
  window.activateWindow();
  // Without an active window a widget gets no focus event, and the list would have nothing to
  // scroll for.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* card = page->findChild<QWidget*>("preview");
  ASSERT_NE(card, nullptr);
  auto* scroll = page->findChild<QScrollArea*>();
  QScrollBar* bar = scroll->verticalScrollBar();
  bar->setValue(0);
  settle();
  // Rows, card and viewport have different parents; measured in the window, their edges can be
  // compared.
  const auto top = [&](QWidget* w) { return w->mapTo(&window, QPoint(0, 0)).y(); };
  const auto bottom = [&](QWidget* w) { return top(w) + w->height(); };
  // Focuses the first widget in the row that Tab could reach, passing over disabled and hidden
  // ones, and gives Tab as the reason.
  const auto focusIn = [&](QWidget* row) {
    for (QWidget* w : row->findChildren<QWidget*>())
      if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
        w->setFocus(Qt::TabFocusReason);
        break;
      }
    settle();
  };
  QList<SettingsNavTile*> rows = page->findChildren<SettingsNavTile*>();
  // findChildren follows the object tree, not the screen, so the rows are put in order from top to
  // bottom.
  std::sort(rows.begin(), rows.end(), [&](QWidget* a, QWidget* b) { return top(a) < top(b); });
  // The first row whose lower edge lies below the card's upper edge, so the card covers it at
  // least in part.
  const auto under =
      std::find_if(rows.begin(), rows.end(), [&](QWidget* row) { return bottom(row) > top(card); });
  ASSERT_NE(under, rows.end());
  ASSERT_LT(top(*under), window.height());

  // The top row is already in full view, so focusing it must not move the list.
  focusIn(rows.front());
  EXPECT_EQ(bar->value(), 0);
  focusIn(*under);
  EXPECT_GT(bar->value(), 0);
  // Both edges count: scrolling too little leaves the row under the card, too far pushes it out at
  // the top.
  EXPECT_LE(bottom(*under), top(card));
  EXPECT_GE(top(*under), top(scroll->viewport()));
}

// Rows scrolled under a still pointer get no enter or leave: the hover follows the pointer.
TEST_F(AppSettingsPageTest, AScrollTakesTheHoverToTheRowUnderThePointer) {
  AppSettingsPage* page = open();
  settle(1000);
  auto* scroll = page->findChild<QScrollArea*>();
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // Only a well with an action is taken, as the one that is to show a hover.
  VellWell* first = nullptr;
  for (VellWell* well : scroll->viewport()->findChildren<VellWell*>())
    if (well->hasAction() && well->isVisible() && !first) first = well;
  ASSERT_TRUE(first);
  const QPoint pointer = first->mapToGlobal(first->rect().center());
  // The real pointer is moved too, because after a scroll its position is all that tells which row
  // lies under it. The enter event is sent by hand to start the hover.
  QCursor::setPos(pointer);
  QEnterEvent enter(first->rect().center(), first->rect().center(), pointer);
  QCoreApplication::sendEvent(first, &enter);
  ASSERT_TRUE(first->isHovering());

  // Three heights are enough to carry the row out from under the pointer.
  bar->setValue(bar->value() + 3 * first->height());
  settle();
  EXPECT_FALSE(first->isHovering()) << "the row scrolled away from the pointer";
  // No hover at all is accepted as well, since the pointer may now be over a gap; a well that does
  // hover has to contain it.
  for (VellWell* well : scroll->viewport()->findChildren<VellWell*>())
    if (well->isHovering())
      EXPECT_TRUE(well->rect().contains(well->mapFromGlobal(pointer)));
}

TEST_F(AppSettingsPageTest, NotificationsRowFollowsTheStatus) {
  setSettings(AuthorizationStatus::denied, true);
  AppSettingsPage* page = open();
  EXPECT_FALSE(page->row("notifications")->findChild<SettingsSwitch*>()->value());
  // Once denied, a tap leads to the system's settings instead of a request; the single request
  // counted at the end shows that this tap made none.
  page->row("notifications")->well()->simulateTap();
  settle();
  EXPECT_EQ(appSettingsOpened, 1);
  setSettings(AuthorizationStatus::provisional);
  // The page reads the status again when the app resumes, so the next tap follows the provisional
  // one.
  lifecycle->resume();
  settle();
  page->row("notifications")->well()->simulateTap();
  settle();
  EXPECT_EQ(permissionRequests, 1);
}

// The answer to the request shows in the switch without leaving the page.
TEST_F(AppSettingsPageTest, TheNotificationsSwitchTurnsOnOnceThePermissionIsGiven) {
  setSettings(AuthorizationStatus::notDetermined);
  AppSettingsPage* page = open();
  settle();
  // Fetched before the tap and read again after it: this same switch has to turn on, not a new one
  // in its place.
  auto* toggle = page->row("notifications")->findChild<SettingsSwitch*>();
  EXPECT_FALSE(toggle->value());
  setSettings(AuthorizationStatus::authorized);  // what the request's dialog leaves
  page->row("notifications")->well()->simulateTap();
  settle();
  EXPECT_EQ(permissionRequests, 1);
  EXPECT_TRUE(toggle->value());
}

// Readers hear the switch row as a check box with its state, not as a push button.
TEST_F(AppSettingsPageTest, TheNotificationsRowReadsAsACheckBoxInItsState) {
  setSettings(AuthorizationStatus::notDetermined);
  AppSettingsPage* page = open();
  settle();
  // Asks anew on each call, so every check reads the state of that moment. The node is that of the
  // row's well, not of the switch inside it.
  const auto node = [&] {
    return QAccessible::queryAccessibleInterface(page->row("notifications")->well());
  };
  ASSERT_NE(node(), nullptr);
  EXPECT_EQ(node()->role(), QAccessible::CheckBox);
  EXPECT_TRUE(node()->state().checkable);
  EXPECT_FALSE(node()->state().checked);
  setSettings(AuthorizationStatus::authorized);
  page->row("notifications")->well()->simulateTap();
  settle();
  EXPECT_TRUE(node()->state().checked);
}

// Tab from the top of a list scrolled to its end: each row is one stop, and each stop is
// scrolled into the visible area.
TEST_F(AppSettingsPageTest, EachRowIsOneTabStopScrolledIntoView) {
  AppSettingsPage* page = open();
  settle(1000);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* scroll = page->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // While it scrolls the list is a stop of its own, for the arrow keys: readers hear the page.
  EXPECT_TRUE(scroll->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(scroll->accessibleName(), "App Settings");
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  settle();
  page->setFocus();
  // Holds the widgets that took the focus in each row. Being a set, it does not grow when the tab
  // order comes round again; two entries mean two stops in one row.
  std::map<SettingsNavTile*, std::set<QWidget*>> stops;
  for (int i = 0; i < 40; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // The key goes to the widget that has the focus now, as it would from a keyboard; the new
    // focus is read after settling.
    QTest::keyClick(focus, Qt::Key_Tab);
    settle();
    focus = QApplication::focusWidget();
    // Stops outside the list's content, and the list itself, are not checked for position.
    if (!scroll->widget()->isAncestorOf(focus)) continue;
    SettingsNavTile* row = nullptr;
    // The focus may sit deep inside a row, so the parents are climbed until one is a row. A stop
    // in the list without a row still has to be in view.
    for (QWidget* at = focus; at && !row; at = at->parentWidget())
      row = qobject_cast<SettingsNavTile*>(at);
    if (row) stops[row].insert(focus);
    const QRect shown(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << focus->metaObject()->className();
  }
  // If the loop had reached no row, the size check below would pass over an empty map; these two
  // rule that out.
  ASSERT_TRUE(stops.contains(page->row("show_seconds")));
  ASSERT_TRUE(stops.contains(page->row("notifications")));
  for (const auto& [row, focused] : stops)
    EXPECT_EQ(focused.size(), 1u) << row->titleLabel()->text().toStdString();
}

TEST_F(AppSettingsPageTest, ATapOnThePreviewCardOpensNothing) {
  AppSettingsPage* page = open();
  settle(1000);
  EntityCardHeader* header = page->previewCard()->header();
  ASSERT_TRUE(header->clock());
  // An arrow instead of a hand tells the user that the clock and the header cannot be tapped.
  EXPECT_EQ(header->clock()->parentWidget()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(header->cursor().shape(), Qt::ArrowCursor);
  for (QWidget* target : {static_cast<QWidget*>(header->clock()), header->titleBlock()}) {
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    // A full second gives a sheet time to open, so an empty entry is not merely one that came too
    // early.
    settle(1000);
    EXPECT_EQ(topEntry(), nullptr) << target->metaObject()->className();
  }
  EXPECT_TRUE(router.steps.isEmpty());
}

// Only the card and its reset button take the pointer: the rest of the pinned strip lets it
// through to the rows scrolled under it.
TEST_F(AppSettingsPageTest, ThePinnedPreviewTakesClicksOnlyOnWhatItShows) {
  AppSettingsPage* page = open();
  settle(1000);
  QWidget* preview = page->preview();
  ASSERT_NE(preview, nullptr);
  const QPoint cardTop = page->previewCard()->mapTo(preview, QPoint(0, 0));
  ASSERT_GT(cardTop.y(), 8) << "a strip stands above the card";
  // One point lies 6 pixels from the left at half the strip's height, the other 6 from the right
  // and 4 down. With the card starting lower than 8, both are above it.
  for (const QPoint inStrip : {QPoint(6, cardTop.y() / 2), QPoint(preview->width() - 6, 4)}) {
    const QPoint at = preview->mapTo(&window, inStrip);
    // childAt gives the widget a click at that point would reach. It has to be something below the
    // preview, not nothing.
    QWidget* hit = window.childAt(at);
    EXPECT_TRUE(hit && hit != preview && !preview->isAncestorOf(hit))
        << (hit ? hit->metaObject()->className() : "nothing");
  }
  const QPoint onCard = page->previewCard()->mapTo(&window, page->previewCard()->rect().center());
  QWidget* hit = window.childAt(onCard);
  EXPECT_TRUE(hit && (hit == page->previewCard() || page->previewCard()->isAncestorOf(hit)));
}

TEST_F(AppSettingsPageTest, WithoutAUserThePageHasNoPreview) {
  // The card needs the app manager; without it the page leaves out the preview but keeps its rows.
  AppSettingsPage* page = open([](SettingsPageServices& s) { s.appManager = nullptr; });
  EXPECT_EQ(page->preview(), nullptr);
  EXPECT_TRUE(page->row("show_seconds"));
}

}  // namespace
}  // namespace meridale::settings_test
