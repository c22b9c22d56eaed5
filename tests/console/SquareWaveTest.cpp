/*
 * Checks the samples made for tones and sweeps: their number, level, pitch and silences.
 * SquareWave and SweepWave return plain vectors of 16-bit samples, so no sound device is needed.
 * Pitch is measured by counting sign changes, and lengths are compared with the duration times the
 * sample rate, rounded.
 */
#include "console/SquareWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/ConsoleDevice.h"

namespace {

constexpr double TickSeconds = ConsoleDevice::TickSeconds;

// Zero counts as not positive, so silence gives no changes. A change exactly at from is not
// counted, because the first comparison is between from and from + 1.
int SignChanges(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  int changes = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
  return changes;
}

// Average frequency over samples [from, to), from the half-periods in it.
double MeasuredHz(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to, int rate) {
  // A period has two sign changes, hence the half. At 48000 samples a second, about 200 changes in
  // 4800 samples (0.1 s) mean 1000 Hz.
  return SignChanges(samples, from, to) / 2.0 / (static_cast<double>(to - from) / rate);
}

bool IsSquare(std::int16_t sample) { return sample == SquareWaveAmplitude || sample == -SquareWaveAmplitude; }

TEST(SquareWaveTest, ToneHasItsLengthPitchAndShape) {
  struct Case { int hz, ticks, rate; };
  // Some half-periods are not a whole number of samples: 896 Hz at 8000 gives about 4.46, so the
  // runs must vary in length to keep the pitch.
  for (const Case c : {Case{1000, 1, 48000}, Case{1500, 1, 48000}, Case{600, 1, 48000}, Case{2000, 1, 44100},
                       Case{100, 5, 48000}, Case{80, 5, 48000}, Case{896, 2, 8000}, Case{19, 20, 48000}}) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz, " << c.ticks << " ticks at " << c.rate);
    const double seconds = c.ticks * TickSeconds;
    const auto wave = SquareWave(c.hz, seconds, c.rate);
    ASSERT_EQ(wave.size(), static_cast<std::size_t>(std::llround(seconds * c.rate)));
    EXPECT_EQ(wave.front(), SquareWaveAmplitude);
    // Every half-period holds the same level for rate / 2hz samples.
    const double halfPeriod = c.rate / (2.0 * c.hz);
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < wave.size(); ++i) {
      ASSERT_TRUE(IsSquare(wave[i])) << "sample " << i << " is " << wave[i];
      if (i > 0 && wave[i] != wave[i - 1]) {
        // The first run is not measured, and the last never is, since no change follows it; the
        // end of the sound may cut it short.
        if (runStart > 0) {
          EXPECT_NEAR(static_cast<double>(i - runStart), halfPeriod, 1.0) << "at " << i;
        }
        EXPECT_EQ(wave[i], -wave[i - 1]);
        runStart = i;
      }
    }
    // The count may be off by one because the sound can stop within a half-period.
    EXPECT_NEAR(SignChanges(wave, 0, wave.size()), 2 * c.hz * seconds, 1.0);
  }
}

TEST(SquareWaveTest, InaudibleFrequenciesAreSilenceOfTheSameLength) {
  // 18 is the highest of the low frequencies that stay silent. 24000 is half the sample rate, and
  // from there upwards there is silence too.
  for (int hz : {-100, 0, 1, 18, 24000, 30000}) {
    const auto wave = SquareWave(hz, 2 * TickSeconds, 48000);
    // Silence keeps its length, so that a pause in a tune lasts as long as the note would. Two
    // ticks at 48000 samples a second round to 5275 samples.
    EXPECT_EQ(wave.size(), 5275u) << hz;
    EXPECT_EQ(std::count(wave.begin(), wave.end(), 0), static_cast<long>(wave.size())) << hz;
  }
  EXPECT_TRUE(SquareWave(1000, 0, 48000).empty());
}

TEST(SquareWaveTest, SweepGlidesFromFirstToLastFrequency) {
  constexpr int Rate = 48000;
  struct Case { int from, to; };
  for (const Case c : {Case{600, 3250}, Case{3250, 600}}) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    const auto wave = SweepWave(c.from, c.to, Rate);
    EXPECT_NEAR(SweepSeconds(c.from, c.to), 0.2, 0.01);
    ASSERT_EQ(wave.size(), static_cast<std::size_t>(std::llround(SweepSeconds(c.from, c.to) * Rate)));
    // Not one sample is zero, so the steps follow each other without a gap.
    EXPECT_TRUE(std::all_of(wave.begin(), wave.end(), IsSquare));
    // In each fifth the pitch is that of the steps it covers, so it rises
    // (or falls) fifth by fifth.
    constexpr int Parts = 5;
    for (int k = 0; k < Parts; ++k) {
      const std::size_t from = wave.size() * k / Parts, to = wave.size() * (k + 1) / Parts;
      // The pitch moves evenly, so a fifth averages the value at its middle. Rising from 600 to
      // 3250, the first fifth is expected at 600 + 2650 * 0.1 = 865 Hz and the last at 2985 Hz.
      const double expected = c.from + (c.to - c.from) * (k + 0.5) / Parts;
      EXPECT_NEAR(MeasuredHz(wave, from, to, Rate), expected, expected * 0.05) << "fifth " << k;
    }
  }
}

TEST(SquareWaveTest, SweepStepsTheSpeakerCannotSoundAreSilent) {
  constexpr int Rate = 48000;
  // One step: a click of 600 Hz, not nothing.
  const auto single = SweepWave(600, 600, Rate);
  EXPECT_EQ(single.size(), static_cast<std::size_t>(std::llround(SweepStepSeconds * Rate)));
  EXPECT_TRUE(std::all_of(single.begin(), single.end(), IsSquare));

  // 10..20: the nine steps up to 18 Hz are silent, 19 and 20 sound; the
  // other way round the silence comes last.
  for (const bool rising : {true, false}) {
    auto wave = rising ? SweepWave(10, 20, Rate) : SweepWave(20, 10, Rate);
    // Turning the falling sweep round brings its silence to the front, so the same checks serve
    // both directions.
    if (!rising) std::reverse(wave.begin(), wave.end());
    const auto firstSound = std::find_if(wave.begin(), wave.end(), [](std::int16_t s) { return s != 0; });
    // Both ends count, so 10 to 20 makes 11 equal steps, of which 10 to 18 are silent: 9/11 of the
    // samples.
    EXPECT_NEAR(static_cast<double>(firstSound - wave.begin()), wave.size() * 9.0 / 11.0, 1.0) << rising;
    EXPECT_TRUE(std::all_of(firstSound, wave.end(), IsSquare)) << rising;
  }
  const auto inaudible = SweepWave(5, 18, Rate);
  // A sweep with no audible step still takes its time, as zeros.
  EXPECT_FALSE(inaudible.empty());
  EXPECT_EQ(std::count(inaudible.begin(), inaudible.end(), 0), static_cast<long>(inaudible.size()));
}

}  // namespace
