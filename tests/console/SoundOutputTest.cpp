#include "console/SoundOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "console/ConsoleDevice.h"
#include "console/SquareWave.h"

namespace {

constexpr double TickSeconds = ConsoleDevice::TickSeconds;

// Sleeps like the console does, and notes how long it was asked to.
struct RecordingWait {
  double asked = 0;
  SoundOutput::Wait Wait() {
    return [this](double seconds) {
      asked += seconds;
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
  }
};

// Every sound takes its time, whether the device sounds it or not. Real time
// is only checked from below: a busy machine may take longer.
void ExpectEverySoundTakesItsTime(SoundOutput& output) {
  struct Case { const char* name; double seconds; std::function<void(const SoundOutput::Wait&)> play; };
  const Case cases[] = {
      {"1 tick of 1000 Hz", TickSeconds, [&](auto& wait) { output.Tone(1000, TickSeconds, wait); }},
      {"5 ticks of 80 Hz", 5 * TickSeconds, [&](auto& wait) { output.Tone(80, 5 * TickSeconds, wait); }},
      {"1 tick of 10 Hz", TickSeconds, [&](auto& wait) { output.Tone(10, TickSeconds, wait); }},
      {"rising sweep", SweepSeconds(600, 3250), [&](auto& wait) { output.Sweep(600, 3250, wait); }},
      {"beep", SoundOutput::BeepSeconds, [&](auto& wait) { output.Beep(wait); }},
  };
  for (const Case& c : cases) {
    RecordingWait wait;
    const auto start = std::chrono::steady_clock::now();
    c.play(wait.Wait());
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 0.9 * c.seconds) << c.name;
    EXPECT_GT(wait.asked, 0.0) << c.name << ": the rest of the time must be slept";
  }
}

TEST(SoundOutputTest, WithoutADeviceSoundsAreSilentButKeepTheirTime) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  SoundOutput output("korvane-no-such-device");
  EXPECT_FALSE(output.Ready());
  EXPECT_FALSE(output.Ready());
  const std::vector<std::int16_t> samples = SquareWave(1000, TickSeconds, SoundOutput::Rate);
  EXPECT_FALSE(output.Play(samples));
  EXPECT_EQ(output.Pending(), 0.0);
  ExpectEverySoundTakesItsTime(output);
  // All of a silent sound's time is spent in the wait.
  RecordingWait wait;
  output.Tone(1000, 3 * TickSeconds, wait.Wait());
  EXPECT_NEAR(wait.asked, 3 * TickSeconds, 0.005);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ALSA's null device takes samples at once and sounds nothing: the playing
// path runs without a sound card, and the time is still kept.
TEST(SoundOutputTest, ADeviceThatTakesSamplesAtOnceStillTakesTheTime) {
  testing::internal::CaptureStderr();
  SoundOutput output("null");
  ASSERT_TRUE(output.Ready());
  EXPECT_TRUE(output.Play(SquareWave(1000, TickSeconds, SoundOutput::Rate)));
  EXPECT_TRUE(output.Play(SweepWave(600, 600, SoundOutput::Rate)));
  ExpectEverySoundTakesItsTime(output);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
