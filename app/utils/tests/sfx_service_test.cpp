/*
 * Drives the tick service against a fake engine and a hand-set clock, then with the real plugin
 * engine. A tick before loading starts the load and stays silent; later ticks play at a limited
 * rate. The fake can hold start() at a gate or fail it in two ways, and it records plays, so the
 * tests can count attempts and compare volumes. The failure tests compare the captured log as
 * well, since a failed start is logged and not thrown to the caller of init().
 */
#include "app/utils/sfx_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/utils/plugin_sound_engine.h"
#include "app/utils/tick_sound.h"
#include "packages/vell_logger/vell_logger.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

// Sources write into the engine's own list through a raw pointer, so the engine must outlive them.
struct FakeEngine : SoundEngine {
  struct Source : SoundSource {
    explicit Source(std::vector<double>* plays) : plays(plays) {}
    void play(double volume) override { plays->push_back(volume); }
    std::vector<double>* plays;
  };

  QCoro::Task<void> start() override {
    ++starts;
    // The gate keeps an attempt open until the test completes it, which lets a second call arrive
    // meanwhile; starts is counted before the wait.
    if (gate) co_await gate->future();
    if (noOutput) throw NoAudioOutputError();
    if (failStart) throw std::runtime_error("no device");
    co_return;
  }
  QCoro::Task<std::unique_ptr<SoundSource>> load(QByteArray wav) override {
    loadedBytes = wav.size();
    co_return std::make_unique<Source>(&plays);
  }

  std::optional<Completer<void>> gate;
  bool failStart = false;
  bool noOutput = false;
  int starts = 0;
  qsizetype loadedBytes = 0;
  std::vector<double> plays;
};

class SfxServiceTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  std::int64_t now = 0;
  SfxService sfx{engine, [this] { return now; }};
};

TEST_F(SfxServiceTest, SilentBeforeLoadThenThrottledTo26Ms) {
  sfx.playTick(0.5);
  EXPECT_TRUE(engine->plays.empty());
  test::runTask(sfx.init());
  ASSERT_TRUE(sfx.isLoaded());
  EXPECT_EQ(engine->loadedBytes, makeTickWav().size());

  // The clock counts microseconds. A tick at 0 must play, so zero can't double as the time of a
  // previous play. The drop at 20000 must not restart the wait, or 26000 would be dropped too.
  sfx.playTick(0.5);  // right at the clock's start
  now = 20000;
  sfx.playTick(0.5);  // 20 ms later: dropped
  now = 26000;
  sfx.playTick(0.5);  // 26 ms after the first: plays
  now = 51999;
  sfx.playTick(0.5);  // 25.999 ms after it: dropped
  EXPECT_EQ(engine->plays, (std::vector<double>{0.5, 0.5}));
}

TEST_F(SfxServiceTest, TheFirstTickStartsTheLoadOnceAndLaterTicksPlay) {
  engine->gate.emplace();
  sfx.playTick(0.0);  // silent: loads nothing
  EXPECT_EQ(engine->starts, 0);
  sfx.playTick(0.5);
  now = 100000;
  sfx.playTick(0.5);  // joins the load under way
  EXPECT_EQ(engine->starts, 1);
  EXPECT_FALSE(sfx.isLoaded());
  // No event loop runs before the next check, so completing the gate must carry the load to its
  // end right here. The two ticks that came during the load are not played late.
  engine->gate->complete();
  ASSERT_TRUE(sfx.isLoaded());
  EXPECT_TRUE(engine->plays.empty());
  now = 200000;
  sfx.playTick(0.5);
  EXPECT_EQ(engine->plays, (std::vector<double>{0.5}));
  EXPECT_EQ(engine->starts, 1);
}

TEST_F(SfxServiceTest, VolumeIsClampedAndZeroIsSilent) {
  test::runTask(sfx.init());
  for (const double volume : {0.0, -1.0, 1.5, 0.25}) {
    // 100 ms apart, so the throttle can't be why a tick is missing.
    now += 100000;
    sfx.playTick(volume);
  }
  EXPECT_EQ(engine->plays, (std::vector<double>{1.0, 0.25}));
}

TEST_F(SfxServiceTest, FailedStartLogsOncePerAttemptAndCanRetry) {
  test::LogCapture log(false);
  engine->failStart = true;
  // Two calls while one attempt runs share it.
  engine->gate.emplace();
  auto first = sfx.init();
  auto second = sfx.init();
  engine->gate->complete();
  engine->gate.reset();
  test::runTask(std::move(first));
  test::runTask(std::move(second));
  test::runTask(sfx.init());
  sfx.playTick(1);
  EXPECT_TRUE(engine->plays.empty());
  engine->failStart = false;
  test::runTask(sfx.init());
  const std::vector<LogEntry> logged = log.entries;

  // The shared pair counts once, the retry is the second and the successful one the third, so the
  // tick after the failure started none.
  EXPECT_EQ(engine->starts, 3);
  ASSERT_EQ(logged.size(), 2);
  EXPECT_EQ(logged[0].level, LogLevel::error);
  EXPECT_EQ(logged[0].message, "Failed to load audio engine");
  EXPECT_EQ(logged[0].error->text, "no device");
  EXPECT_TRUE(sfx.isLoaded());
}

TEST_F(SfxServiceTest, MissingOutputIsOneWarningAndNoReport) {
  test::LogCapture log(false);
  engine->noOutput = true;
  for (int attempt = 0; attempt < 3; ++attempt) test::runTask(sfx.init());
  const std::vector<LogEntry> logged = log.entries;

  // Each attempt asks the engine again, but the warning comes only with the first.
  EXPECT_EQ(engine->starts, 3);
  ASSERT_EQ(logged.size(), 1);
  EXPECT_EQ(logged[0].level, LogLevel::warning);
  EXPECT_EQ(logged[0].message, "No audio output device; the slider plays no ticks");
  EXPECT_FALSE(sfx.isLoaded());
}

// The built plugin loads, with or without an audio output here; a missing or broken one is a
// machine without audio output, its reason logged once.
TEST(PluginSoundEngineTest, TheBuiltPluginLoads) {
  test::LogCapture log(false);
  PluginSoundEngine engine(MERIDALE_PLUGIN_DIR);
  try {
    test::runTask(engine.start());
  } catch (const NoAudioOutputError&) {
    // The machine has no audio output: the plugin still answered.
  }
  EXPECT_FALSE(log.contains(PluginSoundEngine::kPluginMissing));
}

TEST(PluginSoundEngineTest, AMissingOrBrokenPluginIsAMachineWithoutSound) {
  struct Case {
    const char* name;
    QByteArray fileContent;  // empty: no plugin file at all
  };
  for (const Case& c : {Case{"missing", {}}, Case{"not a library", "not a library"}}) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder(test::tempRoot() + "/sound-plugin-XXXXXX");
    if (!c.fileContent.isEmpty()) {
      QFile file(folder.path() + "/libmeridale_sound.so");
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // The file closes at the end of this block, so its bytes are written out before the engine
      // tries to load it.
      file.write(c.fileContent);
    }
    test::LogCapture log(false);
    SfxService sfx(std::make_shared<PluginSoundEngine>(folder.path()), [] { return 0; });
    // The second attempt shows that both warnings come once per service, not once per attempt.
    for (int attempt = 0; attempt < 2; ++attempt) test::runTask(sfx.init());
    const QStringList data = log.dataOf(PluginSoundEngine::kPluginMissing);

    EXPECT_FALSE(sfx.isLoaded());
    EXPECT_EQ(log.at(LogLevel::warning),
              (QStringList{PluginSoundEngine::kPluginMissing,
                           "No audio output device; the slider plays no ticks"}));
    ASSERT_EQ(data.size(), 1);
    EXPECT_TRUE(data[0].contains("libmeridale_sound.so")) << data[0].toStdString();
  }
}

TEST(TickSoundTest, IsAShortMonoPcmWav) {
  const QByteArray wav = makeTickWav();
  EXPECT_TRUE(wav.startsWith("RIFF"));
  EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
  // 44 header bytes and 1102 samples of two bytes: 2248.
  EXPECT_EQ(wav.size(), 44 + 2 * 1102);
}

}  // namespace
}  // namespace meridale
