#pragma once
#include "console/ConsoleDevice.h"
#include "console/Screen.h"

// The screen model and the device that shows it and delivers keys, tones and
// time. Every console operation takes it.
class Console {
 public:
  explicit Console(ConsoleDevice& device) : device(device) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen screen;
  ConsoleDevice& device;
};
