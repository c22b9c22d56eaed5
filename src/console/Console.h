#pragma once
#include <functional>
#include <vector>

#include "console/ConsoleDevice.h"
#include "console/KeyCode.h"
#include "console/Screen.h"
#include "drive/StopRequest.h"

// The screen model and the device that shows it and delivers keys, tones and
// time. Every console operation takes it. While it exists, the check points
// of long work hand the screen to the device (ConsoleDevice::AtCheckPoint).
class Console {
 public:
  explicit Console(ConsoleDevice& device)
      : device(device), previous_(SetCheckPointWatcher({&Console::AtCheckPoint, this})) {}
  ~Console() {
    // Consoles end in the reverse order of their making; should one not,
    // the newer watcher stays.
    const CheckPointWatcher current = SetCheckPointWatcher(previous_);
    if (current.context != this) SetCheckPointWatcher(current);
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen screen;
  ConsoleDevice& device;

  // The keys that change the diskette of a set of images (F12, Shift-F12)
  // are acted on wherever a key is read; where acting now would spoil what
  // is being read (a field, a list) they wait, and where they are an answer
  // themselves (a transfer's diskette prompt) they pass as plain keys.
  enum class DisketteKeys { Act, Defer, Pass };
  std::function<void(KeyCode)> disketteKeyAction;
  DisketteKeys disketteKeys = DisketteKeys::Act;
  std::vector<KeyCode> deferredDisketteKeys;

 private:
  static void AtCheckPoint(void* self) {
    Console& console = *static_cast<Console*>(self);
    console.device.AtCheckPoint(console.screen);
  }
  CheckPointWatcher previous_;
};
