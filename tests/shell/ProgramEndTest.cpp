/*
 * Checks how RunToTheEnd turns the ways a program can end into an exit status and a line of error
 * text. Each table case runs in a body that owns a Held, and the shared events list records the
 * order of release and flush. A stop request is tried apart, because it has to come through as an
 * exception.
 */
#include "shell/ProgramEnd.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drive/StartupError.h"
#include "drive/StopRequest.h"

namespace {

// Notes when it is gone, as the terminal and the error log go.
struct Held {
  std::vector<std::string>& events;
  ~Held() { events.push_back("released"); }
};

TEST(ProgramEndTest, MemoryRunningOutEndsWithOneLineAfterEverythingIsReleasedAndFlushed) {
  const struct {
    const char* what;
    std::function<void()> failure;
    int status;
    std::string message;
    std::vector<std::string> events;
  } cases[] = {
      {"returned", [] {}, 0, "", {"released"}},
      {"out of memory", [] { throw std::bad_alloc(); }, OutOfMemoryStatus, "korvane: out of memory\n",
       {"released", "flushed"}},
      {"another failure", [] { throw std::runtime_error("broken"); }, 1, "korvane: broken\n", {"released"}},
      {"a terminal it cannot use", [] { throw StartupError(StartupFailure::Terminal, "no terminal"); }, 1,
       "korvane: no terminal\n", {"released"}},
      {"a start-up failure of its own status", [] { throw StartupError(StartupFailure::CommandLine, "bad"); }, 2,
       "korvane: bad\n", {"released"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> events;
    std::ostringstream err;
    const int status = RunToTheEnd(
        [&] {
          // A local of the body, so unwinding destroys it before a handler in RunToTheEnd can
          // report the failure.
          const Held held{events};
          c.failure();
        },
        [&] { events.push_back("flushed"); }, err);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(err.str(), c.message);
    // The order counts: out of memory must give the release first, then the flush; the other cases
    // must not flush at all.
    EXPECT_EQ(events, c.events);
  }
  std::ostringstream err;
  EXPECT_THROW(RunToTheEnd([] { throw StopRequested{15}; }, [] {}, err), StopRequested);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
