// The stop request's check points in the file services: a copy and a search
// end with StopRequested and leave no partial file behind.
#include "drive/StopRequest.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "dos/FileServices.h"
#include "support/MemoryDrive.h"
#include "support/TempTree.h"
#include "support/HostMount.h"

namespace {

// A request a test asks for is forgotten after it.
struct ForgetStop {
  ~ForgetStop() { ClearStopRequest(); }
};

// The signal StopRequested carries, or 0 when the call does not throw it.
int StopSignalOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const StopRequested& stop) {
    return stop.signal;
  }
  return 0;
}

// A reader that asks for a stop once it has given its first block, as a
// signal in the middle of a copy does.
class StoppingReader : public FileReader {
 public:
  StoppingReader(std::unique_ptr<FileReader> inner, int signal) : inner_(std::move(inner)), signal_(signal) {}
  long Read(std::uint8_t* buffer, std::size_t count) override {
    const long got = inner_->Read(buffer, count);
    ++reads;
    RequestStop(signal_);
    return got;
  }
  DosTime Stamp() const override { return inner_->Stamp(); }
  FileIdentity Identity() const override { return inner_->Identity(); }
  static inline int reads = 0;

 private:
  std::unique_ptr<FileReader> inner_;
  int signal_;
};

class StoppingDrive : public MemoryDrive {
 public:
  std::unique_ptr<FileReader> OpenRead(const DosPath& file) override {
    std::unique_ptr<FileReader> reader = MemoryDrive::OpenRead(file);
    return reader ? std::make_unique<StoppingReader>(std::move(reader), SIGINT) : nullptr;
  }
};

struct StopRequestTest : ::testing::Test {
  StopRequestTest() {
    auto source = std::make_unique<StoppingDrive>();
    source->AddFile("BIG.DAT", std::string(1 << 20, 'b'));
    drives.Mount('D', std::move(source));
    tree.File("OLD.DAT", "old");
    MountHost(drives, 'C', tree.Root());
    drives.SetCurrentDrive('C');
  }
  ForgetStop forget;
  TempTree tree;
  DriveTable drives;
  Dos dos{drives};
};

}  // namespace

TEST_F(StopRequestTest, TheFirstSignalIsKeptAndCheckPointsThrowIt) {
  EXPECT_EQ(StopSignal(), 0);
  EXPECT_EQ(StopSignalOf(CheckStop), 0);
  RequestStop(SIGHUP);
  RequestStop(SIGTERM);
  EXPECT_EQ(StopSignal(), SIGHUP);
  EXPECT_EQ(StopSignalOf(CheckStop), SIGHUP);
  // The pipe for waits is readable, even made after the request.
  const int wake = WakePipe();
  ASSERT_GE(wake, 0);
  char byte;
  EXPECT_EQ(read(wake, &byte, 1), 1);
  ClearStopRequest();
  EXPECT_EQ(StopSignalOf(CheckStop), 0);
  EXPECT_EQ(read(wake, &byte, 1), -1) << "a forgotten request leaves the pipe readable";
}

TEST_F(StopRequestTest, AWakeWithoutAStopIsDrainedAndAsksForNothing) {
  const int wake = WakePipe();
  ASSERT_GE(wake, 0);
  WakeWaits();
  WakeWaits();
  pollfd ready{wake, POLLIN, 0};
  EXPECT_EQ(poll(&ready, 1, 0), 1);
  EXPECT_EQ(StopSignal(), 0);
  EXPECT_EQ(StopSignalOf(CheckStop), 0);
  DrainWakePipe();
  EXPECT_EQ(poll(&ready, 1, 0), 0) << "a byte was left in the pipe";
}

TEST_F(StopRequestTest, NoCheckPointThrowsWhileAnotherExceptionUnwinds) {
  struct ChecksOnTheWayOut {
    ~ChecksOnTheWayOut() { CheckStop(); }
  };
  RequestStop(SIGTERM);
  // Throwing here would end the process (std::terminate).
  EXPECT_THROW(
      {
        ChecksOnTheWayOut check;
        throw std::runtime_error("unwinding");
      },
      std::runtime_error);
}

TEST_F(StopRequestTest, ACopyStoppedBetweenBlocksLeavesNoPartialTarget) {
  StoppingReader::reads = 0;
  EXPECT_EQ(StopSignalOf([&] { dos.CopyFile(std::string("D:\\BIG.DAT") + '\0', std::string("C:\\NEW.DAT") + '\0'); }),
            SIGINT);
  EXPECT_EQ(StoppingReader::reads, 1) << "the copy went on after the request";
  EXPECT_FALSE(tree.Exists("NEW.DAT"));
  EXPECT_EQ(tree.Read("OLD.DAT"), "old");
}

TEST_F(StopRequestTest, ADirectorySearchIsACheckPoint) {
  DirEntry entry;
  RequestStop(SIGQUIT);
  EXPECT_EQ(StopSignalOf([&] { dos.FindFirstEntry(entry, std::string("C:\\*.*") + '\0', 0); }), SIGQUIT);
  ClearStopRequest();
  EXPECT_EQ(dos.FindFirstEntry(entry, std::string("C:\\*.*") + '\0', 0), FileResult::Done);
}
