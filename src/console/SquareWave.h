#pragma once
#include <cstdint>
#include <vector>

// Mono 16-bit samples of the tones a PC speaker makes: square waves of full
// half-periods, silence where the speaker cannot sound.

// Height of each half-wave: a quarter of full scale, loud enough without
// clipping anything mixed with it.
constexpr std::int16_t SquareWaveAmplitude = 8192;
// The speaker cannot be set to 18 Hz or less.
constexpr int LowestAudibleHz = 19;
// Each 1 Hz step of a sweep lasts this long: 600..3250 Hz takes 0.2 s.
constexpr double SweepStepSeconds = 75e-6;

// hz for seconds at rate samples a second, starting on the high half-wave.
// Frequencies of 18 Hz or less, or at or above half the rate, give silence of
// the same length.
std::vector<std::int16_t> SquareWave(int hz, double seconds, int rate);

// How long a sweep from fromHz to toHz lasts.
double SweepSeconds(int fromHz, int toHz);

// A chirp stepping by 1 Hz from fromHz to toHz (both included, up or down),
// each step SweepStepSeconds long, the phase running on from step to step.
// Steps the speaker cannot sound are silent.
std::vector<std::int16_t> SweepWave(int fromHz, int toHz, int rate);
