#include "console/SoundOutput.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "console/SquareWave.h"
#include "drive/StopRequest.h"

namespace {

// How much sound the device holds ahead of what is heard.
constexpr unsigned LatencyMicroseconds = 50000;
// A sound ends this early when its samples are still queued, so that the next
// one joins it without a gap.
constexpr double JoinSeconds = 0.015;
// A device that takes no samples for this long is given up.
constexpr int StallMilliseconds = 1000;

void Quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

SoundOutput::SoundOutput(std::string device) : device_(std::move(device)) {}

SoundOutput::~SoundOutput() { Close(); }

void SoundOutput::Close() {
  if (pcm_ != nullptr) snd_pcm_close(pcm_);
  pcm_ = nullptr;
}

bool SoundOutput::Ready() {
  if (tried_) return pcm_ != nullptr;
  tried_ = true;
  // ALSA reports its failures on stderr unless told otherwise.
  snd_lib_error_set_handler(Quiet);
  // Without NONBLOCK the open waits for a busy device to come free.
  if (snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    pcm_ = nullptr;
    return false;
  }
  if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, Rate, 1,
                         LatencyMicroseconds) < 0)
    Close();
  return pcm_ != nullptr;
}

bool SoundOutput::Play(std::span<const std::int16_t> samples) {
  if (!Ready()) return false;
  while (!samples.empty()) {
    if (StopSignal() != 0) {
      // The program is ending: silence at once rather than play the rest.
      snd_pcm_drop(pcm_);
      snd_pcm_prepare(pcm_);
      return false;
    }
    snd_pcm_sframes_t written = snd_pcm_writei(pcm_, samples.data(), samples.size());
    if (written == -EAGAIN || written == 0) {
      // The buffer is full: sleep until the device takes more.
      const int ready = snd_pcm_wait(pcm_, StallMilliseconds);
      if (ready == 0 || (ready < 0 && snd_pcm_recover(pcm_, ready, 1) < 0)) {
        Close();
        return false;
      }
      continue;
    }
    if (written < 0) {
      // An underrun (the last sound ended a while ago), a suspend or a
      // signal: start again.
      if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) {
        Close();
        return false;
      }
      continue;
    }
    samples = samples.subspan(static_cast<std::size_t>(written));
  }
  // A sound shorter than the buffer does not start the device by itself.
  if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED && snd_pcm_start(pcm_) < 0) {
    Close();
    return false;
  }
  return true;
}

double SoundOutput::Pending() {
  snd_pcm_sframes_t frames = 0;
  if (pcm_ == nullptr || snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm_, &frames) < 0)
    return 0;
  return static_cast<double>(std::max<snd_pcm_sframes_t>(frames, 0)) / Rate;
}

void SoundOutput::Sound(std::span<const std::int16_t> samples, double seconds, const Wait& wait) {
  const auto start = std::chrono::steady_clock::now();
  const bool heard = !samples.empty() && Play(samples);
  double left = seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Some devices take samples faster than they sound them, some slower: the
  // sound lasts its time and as long as it is heard.
  if (heard) left = std::max(left, Pending() - JoinSeconds);
  if (left > 0) wait(left);
}

void SoundOutput::Tone(int hz, double seconds, const Wait& wait) {
  Sound(Ready() ? SquareWave(hz, seconds, Rate) : std::vector<std::int16_t>{}, seconds, wait);
}

void SoundOutput::Sweep(int fromHz, int toHz, const Wait& wait) {
  Sound(Ready() ? SweepWave(fromHz, toHz, Rate) : std::vector<std::int16_t>{}, SweepSeconds(fromHz, toHz), wait);
}

void SoundOutput::Beep(const Wait& wait) {
  Sound(Ready() ? SquareWave(BeepHz, BeepSeconds, Rate) : std::vector<std::int16_t>{}, BeepSeconds, wait);
}
