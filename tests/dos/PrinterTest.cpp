// Print-outs to a command that never reads or never ends: bounded waits, a
// device time-out, and nothing of the command left running.
#include "dos/Printer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "drive/DeviceError.h"
#include "drive/StopRequest.h"
#include "support/ImageFixture.h"
#include "support/Processes.h"
#include "support/TempTree.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The command a print-out started: our child that leads a group of its own.
pid_t CommandGroup() {
  for (const ProcessInfo& child : ChildrenOf(getpid())) {
    if (child.group == child.pid && child.state != 'Z') return child.pid;
  }
  return -1;
}

bool IsOurChild(pid_t pid) {
  for (const ProcessInfo& child : ChildrenOf(getpid())) {
    if (child.pid == pid) return true;
  }
  return false;
}

}  // namespace

TEST(PrinterCommandTest, ACommandThatDoesNotReadOrDoesNotEndTimesOutAndItsGroupEnds) {
  constexpr auto Patience = 300ms;
  // The command that ends must have time to start and end on a loaded machine.
  constexpr auto PatienceToEnd = 20s;
  const struct {
    const char* command;
    std::size_t bytes;
  } cases[] = {
      {"|sleep 60", 100},                      // the lines fit the pipe; the command never ends
      {"|sleep 60", 1 << 20},                  // it never reads: the pipe fills
      {"|cat >/dev/null; sleep 60", 1 << 20},  // it reads everything, then never ends
      {"|sleep 60 & cat >/dev/null", 100},     // it ends, but leaves a process in its group
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + ", " + std::to_string(c.bytes) + " bytes");
    const bool ends = c.command == std::string("|sleep 60 & cat >/dev/null");
    auto printer = OpenPrintOut(c.command, ends ? std::chrono::milliseconds(PatienceToEnd) : Patience);
    const pid_t group = CommandGroup();
    ASSERT_GT(group, 0);
    const std::string text(c.bytes, 'x');
    const auto start = Clock::now();
    const std::optional<DosError> failure = DeviceErrorOf([&] {
      printer->Write(text);
      printer->Close();
    });
    const auto waited = Clock::now() - start;
    if (ends) {
      EXPECT_EQ(failure, std::nullopt);  // a command that succeeded may leave what it started
      printer.reset();
      EXPECT_EQ(LiveMembers(group), 1);
      kill(-group, SIGKILL);
      continue;
    }
    EXPECT_EQ(failure, DosError::DeviceTimeout);
    EXPECT_GE(waited, Patience);
    EXPECT_LT(waited, 30s) << "the wait is not bounded";
    // Ended with the error, while the print-out is still held (the error
    // trap shows its message then), and over: a retry is refused.
    EXPECT_EQ(LiveMembers(group), 0);
    EXPECT_FALSE(IsOurChild(group)) << "the command was not reaped";
    EXPECT_EQ(DeviceErrorOf([&] { printer->Write("again\r\n"); }), DosError::DeviceFault);
    printer.reset();
  }
}

TEST(PrinterCommandTest, ACommandThatStopsReadingEndsWithTheFault) {
  auto printer = OpenPrintOut("|exec </dev/null; sleep 60");
  const pid_t group = CommandGroup();
  ASSERT_GT(group, 0);
  EXPECT_EQ(DeviceErrorOf([&] {
              for (int i = 0; i < 100; ++i) printer->Write(std::string(1 << 16, 'x'));
            }),
            DosError::DeviceFault);
  EXPECT_EQ(LiveMembers(group), 0);
  EXPECT_FALSE(IsOurChild(group)) << "the command was not reaped";
}

TEST(PrinterCommandTest, AStopRequestEndsTheWaitAtOnceAndTheCommand) {
  for (const bool atClose : {false, true}) {
    SCOPED_TRACE(atClose ? "waiting for the end" : "waiting to write");
    auto printer = OpenPrintOut("|sleep 60");
    const pid_t group = CommandGroup();
    ASSERT_GT(group, 0);
    std::thread stopper([] {
      std::this_thread::sleep_for(200ms);
      RequestStop(SIGTERM);
    });
    const auto start = Clock::now();
    int signal = 0;
    try {
      if (atClose) {
        printer->Write("line\r\n");
        printer->Close();
      } else {
        printer->Write(std::string(1 << 20, 'x'));
      }
    } catch (const StopRequested& stop) {
      signal = stop.signal;
    }
    stopper.join();
    EXPECT_EQ(signal, SIGTERM);
    EXPECT_LT(Clock::now() - start, PrinterPatience) << "ended by the time-out, not by the stop";
    printer.reset();
    EXPECT_EQ(LiveMembers(group), 0);
    // Every later check point stops as well, a file print-out's included.
    TempTree out;
    auto file = OpenPrintOut(out.Path("printed.txt"));
    EXPECT_THROW(file->Write("line\r\n"), StopRequested);
    ClearStopRequest();
  }
}

namespace {

// The processor time the calling thread has used.
std::chrono::microseconds ThreadCpuTime() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

}  // namespace

TEST(PrinterCommandTest, AWakeForSomethingElseLeavesTheWaitWaiting) {
  auto printer = OpenPrintOut("|sleep 60");
  const pid_t group = CommandGroup();
  ASSERT_GT(group, 0);
  // A resized terminal wakes every wait on the pipe; the print-out's wait
  // goes on (without spinning on the pipe) until the stop comes.
  std::thread waker([] {
    std::this_thread::sleep_for(100ms);
    WakeWaits();
    std::this_thread::sleep_for(500ms);
    RequestStop(SIGTERM);
  });
  const auto start = Clock::now();
  const auto cpuBefore = ThreadCpuTime();
  int signal = 0;
  try {
    printer->Write(std::string(1 << 20, 'x'));
  } catch (const StopRequested& stop) {
    signal = stop.signal;
  }
  const auto cpu = ThreadCpuTime() - cpuBefore;
  waker.join();
  EXPECT_EQ(signal, SIGTERM);
  EXPECT_GE(Clock::now() - start, 600ms) << "the wake ended the wait";
  EXPECT_LT(cpu, 300ms) << "the wait spun on the woken pipe";
  printer.reset();
  EXPECT_EQ(LiveMembers(group), 0);
  ClearStopRequest();
}
