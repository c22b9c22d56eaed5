// A stop request (a termination signal) during Copy: the program unwinds past
// the error trap and the menu, and the log keeps every line written so far.
#include <gtest/gtest.h>

#include <csignal>

#include "drive/StopRequest.h"
#include "support/ImageFixture.h"
#include "support/TransferRig.h"

namespace {

std::string Bytes(std::size_t size, unsigned seed) {
  const std::vector<std::uint8_t> bytes = PatternBytes(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

struct TransferStopTest : ::testing::Test {
  ~TransferStopTest() override { ClearStopRequest(); }

  // C: holds the files; A: is a set of 360K diskettes.
  void SetUp() override {
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    rig.AddImageSet('A', "360K");
    rig.AddFile('C', "BIG.DAT", Bytes(300000, 1));
    rig.AddFile('C', "MID.DAT", Bytes(200000, 2));
    rig.AddFile('C', "SMALL.DAT", Bytes(40000, 3));
  }

  // Asks for a stop with the signal at the first key wait whose status line
  // shows the text at the column; gives the signal the run ended with.
  int CopyStoppingAt(const std::string& text, int column, int signal) {
    rig.device.onKeyWait = [=](const Screen& screen) {
      if (ShownText(screen, 23, column, 59).starts_with(text)) RequestStop(signal);
    };
    Answers answers;
    answers.after = {Key::Space};  // never taken
    try {
      rig.Run(1, DialogueKeys(answers));
    } catch (const StopRequested& stop) {
      return stop.signal;
    }
    return 0;
  }

  TransferRig rig;
};

}  // namespace

TEST_F(TransferStopTest, AtTheDiskettePromptTheLogKeepsItsLinesAndTheDisketteIsFlushed) {
  // A directory where SMALL.DAT's copy would go makes that copy fail, logged.
  ASSERT_EQ(rig.Watched('A').MakeDirectory({"SMALL.DAT"}), FileResult::Done);
  EXPECT_EQ(CopyStoppingAt("Diskette 1 is full.", 16, SIGTERM), SIGTERM);

  const std::vector<std::string> log = rig.LogLines();
  ASSERT_EQ(log.size(), 2u) << rig.Log();
  EXPECT_EQ(log[1], "Error copying C:\\SMALL.DAT     Target name is a directory");
  const std::vector<std::string> events = rig.EventsOn('A');
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "flush A");
  EXPECT_EQ(std::count(events.begin(), events.end(), "commit A:\\BIG.DAT"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "next medium A"), 0);
}

TEST_F(TransferStopTest, AtTheErrorTrapsRetryQuestionTheStopIsNeitherARetryNorAnAbandon) {
  WatchedDrive& target = rig.Watched('A');
  target.createError = DosError::DiskNotReady;  // drive not ready, which offers a retry
  target.failuresLeft = 1;
  EXPECT_EQ(CopyStoppingAt("Retry? [y/n]", 45, SIGHUP), SIGHUP);

  // Nothing was tried again and the command did not go on to another file.
  EXPECT_TRUE(rig.CreatedOn('A').empty());
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
}
