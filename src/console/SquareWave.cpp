/*
 * Builds whole sounds in memory as 16-bit square waves. SquareWave derives each sample from its
 * index alone, while SweepWave carries a running phase because its frequency changes. Both keep
 * the full length when silent, so timing does not depend on audibility.
 */
#include "console/SquareWave.h"

#include <cmath>
#include <cstdlib>

namespace {

// Doubling in long long avoids overflow. At rate 48000, 23999 Hz sounds and 24000 does not.
bool Audible(int hz, int rate) { return hz >= LowestAudibleHz && 2 * static_cast<long long>(hz) < rate; }

std::size_t SampleCount(double seconds, int rate) {
  return seconds > 0 && rate > 0 ? static_cast<std::size_t>(std::llround(seconds * rate)) : 0;
}

}  // namespace

std::vector<std::int16_t> SquareWave(int hz, double seconds, int rate) {
  std::vector<std::int16_t> samples(SampleCount(seconds, rate), 0);
  if (!Audible(hz, rate)) return samples;
  // Half-period number i * 2hz / rate, in integers so that long tones keep
  // their pitch exactly.
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // For 1000 Hz at 48000, samples 0 to 23 give half 0 (high) and 24 to 47 give half 1 (low).
    long long half = static_cast<long long>(i) * 2 * hz / rate;
    samples[i] = half % 2 == 0 ? SquareWaveAmplitude : static_cast<std::int16_t>(-SquareWaveAmplitude);
  }
  return samples;
}

double SweepSeconds(int fromHz, int toHz) { return (std::abs(toHz - fromHz) + 1) * SweepStepSeconds; }

std::vector<std::int16_t> SweepWave(int fromHz, int toHz, int rate) {
  const long long steps = std::abs(toHz - fromHz) + 1;
  const int direction = toHz >= fromHz ? 1 : -1;
  std::vector<std::int16_t> samples(std::max<std::size_t>(SampleCount(SweepSeconds(fromHz, toHz), rate), 1), 0);
  double phase = 0;  // in periods
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // From 600 to 3250 Hz there are 2651 steps over 9544 samples at 48000; the last index gives
    // step 2650, so 3250 is reached.
    const int hz = fromHz + direction * static_cast<int>(static_cast<long long>(i) * steps /
                                                         static_cast<long long>(samples.size()));
    // Skipping also holds the phase, so sound resumes where it left off.
    if (!Audible(hz, rate)) continue;
    samples[i] = phase - std::floor(phase) < 0.5 ? SquareWaveAmplitude : static_cast<std::int16_t>(-SquareWaveAmplitude);
    phase += static_cast<double>(hz) / rate;
  }
  return samples;
}
