#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct _snd_pcm;  // ALSA's snd_pcm_t

// The speaker's tones played as square waves through the sound system (ALSA;
// PipeWire and PulseAudio serve ALSA clients too). The device opens on the
// first sound and stays open. Where it cannot be opened every sound is
// silence of the same length. Nothing is ever printed: the terminal belongs
// to the screen.
class SoundOutput {
 public:
  // Spends the rest of a sound's time once its samples are queued; must sleep.
  using Wait = std::function<void(double seconds)>;

  static constexpr int Rate = 48000;
  // The beep: the PC's bell pitch, short.
  static constexpr int BeepHz = 896;
  static constexpr double BeepSeconds = 0.125;

  // device: an ALSA PCM name.
  explicit SoundOutput(std::string device = "default");
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // Opens the device the first time; false when there is none, and then for
  // good.
  bool Ready();
  // Queues mono samples at Rate, sleeping while the device's buffer is full.
  // False when there is no device (nothing is heard) or it failed on the way
  // (it is closed then, and later sounds are silent).
  bool Play(std::span<const std::int16_t> samples);
  // Seconds of what was played that is not heard yet.
  double Pending();

  // A tone of hz for seconds, taking that long.
  void Tone(int hz, double seconds, const Wait& wait);
  // A sweep from fromHz to toHz (see SweepWave), taking SweepSeconds.
  void Sweep(int fromHz, int toHz, const Wait& wait);
  // The beep, taking BeepSeconds.
  void Beep(const Wait& wait);

 private:
  void Sound(std::span<const std::int16_t> samples, double seconds, const Wait& wait);
  void Close();

  std::string device_;
  _snd_pcm* pcm_ = nullptr;
  bool tried_ = false;
};
