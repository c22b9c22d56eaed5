// The check points of long work reach the device of the console that exists,
// with that console's screen; a console gone hands them back.
#include "console/Console.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "console/HeadlessConsole.h"
#include "drive/StopRequest.h"

namespace {

// Counts the check points it gets and keeps the address of the last screen. The pointer only
// serves to compare addresses; the screen belongs to its console and ends with it.
class WatchingDevice : public HeadlessConsole {
 public:
  void AtCheckPoint(const Screen& screen) override {
    ++calls;
    seen = &screen;
  }
  int calls = 0;
  const Screen* seen = nullptr;
};

TEST(ConsoleTest, CheckPointsReachTheNewestConsoleAndGoBackWhenItEnds) {
  WatchingDevice outerDevice, innerDevice;
  {
    // Declared after both devices, so it is destroyed before the device it refers to.
    Console outer(outerDevice);
    CheckStop();
    EXPECT_EQ(outerDevice.calls, 1);
    EXPECT_EQ(outerDevice.seen, &outer.screen);
    {
      Console inner(innerDevice);
      CheckStop();
      EXPECT_EQ(innerDevice.calls, 1);
      EXPECT_EQ(innerDevice.seen, &inner.screen);
      EXPECT_EQ(outerDevice.calls, 1);
    }
    CheckStop();
    EXPECT_EQ(outerDevice.calls, 2);
    EXPECT_EQ(innerDevice.calls, 1);
  }
  // No console exists here, so the check point must reach neither device and the count stays at 2.
  CheckStop();
  EXPECT_EQ(outerDevice.calls, 2);
}

TEST(ConsoleTest, NoCheckPointCallWhileAnExceptionUnwinds) {
  WatchingDevice device;
  Console console(device);
  struct CheckOnTheWayOut {
    ~CheckOnTheWayOut() { CheckStop(); }
  };
  try {
    // The console outlives this block, so a count of zero comes from the unwinding and not from a
    // missing console.
    CheckOnTheWayOut guard;
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(device.calls, 0);
}

}  // namespace
