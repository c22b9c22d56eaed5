#pragma once
#include <chrono>
#include <cmath>

#include "console/KeyCode.h"
#include "console/Screen.h"
#include "drive/DosTime.h"

// What the program needs of the machine's screen, keyboard, speaker and clock.
// The terminal back end and the headless test console implement it.
class ConsoleDevice {
 public:
  // The PC clock's tick, 18.2 a second: tones last and the time of day
  // advances in whole ticks.
  static constexpr double TickSeconds = 1.0 / 18.2;
  // The start of the tick that seconds falls in.
  static double WholeTicks(double seconds) { return std::floor(seconds / TickSeconds + 1e-9) * TickSeconds; }
  // Seconds from one time of day to a later one; the clock goes back to 0
  // at midnight.
  static double SecondsSince(double from, double to) { return to >= from ? to - from : to + 86400.0 - from; }
  // While the program works the screen goes out at most this often, from
  // the check points; a wait for a key, a pause or a tone shows it at once.
  static constexpr std::chrono::milliseconds PresentInterval{50};

  virtual ~ConsoleDevice() = default;

  // Shows the screen model; sends only what changed since the last call.
  virtual void Present(const Screen& screen) = 0;
  // Waits for one key press (showing the screen first) and returns it.
  virtual KeyCode ReadKey(const Screen& screen) = 0;
  // True when a key is waiting.
  virtual bool KeyPending() = 0;
  // Takes the first waiting key equal to key out of the buffer and gives
  // true; the other waiting keys stay, in their order. Never waits.
  virtual bool TakePendingKey(KeyCode key) = 0;
  // Takes in every key typed so far, at once, waiting (at most the Esc wait)
  // for the rest of a key whose first bytes came; TakePendingKey then sees
  // them all.
  virtual void TakeInTypedKeys() = 0;
  // Forgets every key typed so far (taken in as above).
  virtual void DropTypedKeys() = 0;
  // Called often while the program works without waiting: a device that
  // shows the screen on its own time may show it and take in keys here. It
  // must be cheap when it has nothing to do.
  virtual void AtCheckPoint(const Screen&) {}

  // A tone of hz for ticks clock ticks; takes that long.
  virtual void Tone(int hz, int ticks) = 0;
  // A short chirp stepping by 1 Hz from fromHz to toHz (both included).
  virtual void Sweep(int fromHz, int toHz) = 0;
  // The standard short beep (the terminal bell where there is no sound).
  virtual void Bell() = 0;

  // Seconds since midnight, advancing in clock ticks, back to 0 at midnight.
  virtual double TimeOfDay() = 0;
  // Blocks for about that many seconds without using the processor.
  virtual void Sleep(double seconds) = 0;
  // The current local date and time, as the calendar gives it.
  virtual DosTime Now() = 0;
};
