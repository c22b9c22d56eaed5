/*
 * Drives the error trap with operations that fail on purpose and checks what the user sees, hears
 * and is asked. A FlakyOperation throws DeviceError, Trapped runs the trap on it, and the outcome
 * is either a result after a retry or CommandAbandoned. Answers are queued on the fake device
 * before each run, and its records of status texts, tones and key reads are compared afterwards,
 * with their times where the pauses matter.
 */
#include "shell/ErrorTrap.h"

#include <gtest/gtest.h>

#include "support/ShellFakes.h"

namespace {

using Sound = HeadlessConsole::Sound;
using Texts = std::vector<std::string>;

constexpr double Tick = HeadlessConsole::TickSeconds;

// A number the trap has no message for.
constexpr DosError Unknown = static_cast<DosError>(99);

// An operation that fails at device level a set number of times, then works.
struct FlakyOperation {
  DosError error;
  int failures;
  int calls = 0;
  int operator()() {
    ++calls;
    // With failures = 1, call 1 throws and call 2 returns 42, so calls tells how many times the
    // trap ran the step.
    if (calls <= failures) throw DeviceError(error);
    return 42;
  }
};

class ErrorTrapTest : public ::testing::Test {
 protected:
  // Runs the operation through the trap; true when it was abandoned.
  bool RunTrapped(FlakyOperation& operation) {
    // The operation is called through a reference, so its count survives each retry. The 42 check
    // shows that the result of the successful call is handed back.
    try {
      EXPECT_EQ(Trapped(rig.state, [&] { return operation(); }), 42);
      return false;
    } catch (const CommandAbandoned&) {
      return true;
    }
  }
  std::vector<const Sound*> Tones() const {
    std::vector<const Sound*> tones;
    for (const Sound& s : rig.device.sounds) {
      if (s.kind == Sound::Tone) tones.push_back(&s);
    }
    return tones;
  }
  std::string Row(int row, int column, int length) {
    return HeadlessConsole::Text(rig.console.screen, row, column, length);
  }
  ShellRig rig;
};

TEST_F(ErrorTrapTest, DiskNotReadyOffersRetryAndTheRetriedStepGoesOn) {
  FlakyOperation operation{DosError::DiskNotReady, 1};
  rig.device.PushKey('y');
  const double start = rig.device.TimeOfDay();
  EXPECT_FALSE(RunTrapped(operation));
  EXPECT_EQ(operation.calls, 2);

  EXPECT_EQ(rig.device.StatusTexts(),
            (Texts{"Error in execution.  Error code is  71", "Disk not ready.",
                   "Disk not ready.              Retry? [y/n]"}));
  // 29 columns of message and padding plus 12 of question make 41; 18 blanks fill the 59-column
  // field, so nothing older may remain in it.
  EXPECT_EQ(Row(23, 16, 59), "Disk not ready.              Retry? [y/n]" + std::string(18, ' '));
  // The number line stands 3 seconds before the message replaces it.
  const auto& shown = rig.device.statusShown;
  EXPECT_NEAR(shown[1].at - shown[0].at, 3, Tick);

  const auto tones = Tones();
  ASSERT_EQ(tones.size(), 3u);
  for (const Sound* tone : tones) {
    EXPECT_EQ(tone->hz, 100);
    EXPECT_EQ(tone->ticks, 1);
  }
  EXPECT_NEAR(tones[0]->at - start, 3, Tick);
  // Beeps start one tick of tone and one second of pause apart. The key is read after the third
  // pause, so about 6 seconds and 3 ticks after the message appears.
  EXPECT_NEAR(tones[1]->at - tones[0]->at, 1 + Tick, Tick);
  EXPECT_NEAR(tones[2]->at - tones[1]->at, 1 + Tick, Tick);
  ASSERT_EQ(rig.device.keyReadAt.size(), 1u);
  EXPECT_NEAR(rig.device.keyReadAt[0] - tones[2]->at, 1 + Tick, Tick);
}

TEST_F(ErrorTrapTest, RetryCanBeAskedForAsOftenAsTheStepFails) {
  FlakyOperation operation{DosError::DiskMediaError, 3};
  rig.device.PushKeys({'Y', 'Y', 'Y'});
  EXPECT_FALSE(RunTrapped(operation));
  // Three failures take three answers and a fourth call that works.
  EXPECT_EQ(operation.calls, 4);
  EXPECT_EQ(rig.device.KeysLeft(), 0u);
}

TEST_F(ErrorTrapTest, WriteLockedHasNoMessageNoRetryAndAFinalPause) {
  FlakyOperation operation{DosError::WriteLocked, 1};
  EXPECT_TRUE(RunTrapped(operation));  // a retry question would run the key script dry
  EXPECT_EQ(operation.calls, 1);
  // The missing message still replaces the number line, by an empty text.
  EXPECT_EQ(rig.device.StatusTexts(), (Texts{"Error in execution.  Error code is  70", ""}));
  const auto tones = Tones();
  ASSERT_EQ(tones.size(), 3u);
  // Last beep, its 1-second pause, then the 3-second pause before the menu.
  EXPECT_NEAR(rig.device.TimeOfDay() - tones[2]->at, Tick + 1 + 3, 2 * Tick);
}

TEST_F(ErrorTrapTest, OfferRetryAnsweredNoGoesStraightToTheMenu) {
  FlakyOperation operation{DosError::PathNotFound, 1};
  // PathNotFound offers no retry by itself; this flag is what makes the trap ask.
  rig.state.OfferRetry = true;
  rig.device.PushKey('n');
  EXPECT_TRUE(RunTrapped(operation));
  EXPECT_EQ(Row(23, 16, 41), "Path not found.              Retry? [y/n]");
  ASSERT_EQ(rig.device.keyReadAt.size(), 1u);
  // No final pause here: the clock has hardly moved since the key was read.
  EXPECT_LT(rig.device.TimeOfDay() - rig.device.keyReadAt[0], Tick);
  EXPECT_FALSE(rig.state.OfferRetry);

  // After that abandon the same number offers no retry by itself.
  FlakyOperation again{DosError::PathNotFound, 1};
  EXPECT_TRUE(RunTrapped(again));
  EXPECT_EQ(rig.device.KeysLeft(), 0u);
}

TEST_F(ErrorTrapTest, RetryableErrorAnsweredNoPausesBeforeTheMenu) {
  FlakyOperation operation{DosError::DiskNotReady, 1};
  rig.device.PushKey('N');
  EXPECT_TRUE(RunTrapped(operation));
  // Here the question comes from the error itself and not from OfferRetry, and declining it is
  // followed by the 3-second pause.
  EXPECT_NEAR(rig.device.TimeOfDay() - rig.device.keyReadAt[0], 3, Tick);
}

struct RetryCase {
  DosError error;
  bool offerRetry;
  // Decides whether an 'n' is queued, so a wrong value shows as a key left over or as a script
  // that runs dry.
  bool asks;
  // At most 29 characters, since the padding is computed as 29 minus its length in an unsigned
  // type.
  const char* message;
};

class RetryOfferedTest : public ::testing::TestWithParam<RetryCase> {};

TEST_P(RetryOfferedTest, FollowsTheTableAndOfferRetry) {
  const RetryCase& c = GetParam();
  ShellRig rig;
  rig.state.OfferRetry = c.offerRetry;
  if (c.asks) rig.device.PushKey('n');
  FlakyOperation operation{c.error, 1};
  EXPECT_THROW(Trapped(rig.state, [&] { return operation(); }), CommandAbandoned);
  EXPECT_EQ(rig.device.KeysLeft(), 0u);
  std::string expected = c.message;
  // "Device Fault." has 13 characters and gets 16 blanks before the question; with no message all
  // 29 are blank.
  if (c.asks) expected += std::string(29 - expected.size(), ' ') + "Retry? [y/n]";
  EXPECT_EQ(rig.device.StatusTexts().back(), expected);
}

INSTANTIATE_TEST_SUITE_P(Numbers, RetryOfferedTest,
                         ::testing::Values(RetryCase{DosError::DeviceTimeout, false, false, "Device Timeout."},
                                           RetryCase{DosError::DeviceTimeout, true, true, "Device Timeout."},
                                           RetryCase{DosError::DeviceFault, false, true, "Device Fault."},
                                           RetryCase{DosError::OutOfPaper, false, true, "Out of Paper."},
                                           RetryCase{DosError::FileNotFound, false, false, "File not Found."},
                                           RetryCase{DosError::DeviceIoError, false, true, "Device I/O error."},
                                           RetryCase{DosError::DiskFull, false, false, "Disk Full."},
                                           RetryCase{DosError::DeviceUnavailable, false, false, "Device unavailable."},
                                           RetryCase{DosError::PathFileAccess, false, true, "Path/File access error."},
                                           RetryCase{Unknown, false, false, ""},
                                           RetryCase{Unknown, true, true, ""}));

TEST_F(ErrorTrapTest, QuietEntrySkipsTheNumberLine) {
  ArmQuietErrorTrap(rig.state);
  FlakyOperation operation{DosError::DeviceFault, 1};
  rig.device.PushKey('y');
  EXPECT_FALSE(RunTrapped(operation));
  EXPECT_EQ(rig.device.StatusTexts(),
            (Texts{"Device Fault.", "Device Fault.                Retry? [y/n]"}));
  // Without the number line there is no 3-second wait, so the first beep falls together with the
  // first message.
  EXPECT_NEAR(Tones()[0]->at - rig.device.statusShown[0].at, 0, Tick);

  // The next arming brings the number line back.
  ArmErrorTrap(rig.state);
  FlakyOperation next{DosError::DeviceFault, 1};
  rig.device.PushKey('y');
  EXPECT_FALSE(RunTrapped(next));
  // Index 2 is the first text of the second run, as the quiet run recorded two.
  EXPECT_EQ(rig.device.StatusTexts()[2], "Error in execution.  Error code is  25");
}

TEST_F(ErrorTrapTest, OperationsWithoutAResultAreTrappedToo) {
  int calls = 0;
  rig.device.PushKey('y');
  Trapped(rig.state, [&] {
    // A step without a result has no value to check, so the count shows the retry: call 1 throws,
    // call 2 returns.
    if (++calls == 1) throw DeviceError(DosError::DeviceIoError);
  });
  EXPECT_EQ(calls, 2);
}

TEST_F(ErrorTrapTest, NothingToRetryMeansNoQuestion) {
  // The last argument says that there is no step to repeat. It overrides DiskNotReady's own offer,
  // so no key is queued.
  EXPECT_THROW(RunErrorTrap(rig.state, DosError::DiskNotReady, false), CommandAbandoned);
  EXPECT_EQ(rig.device.StatusTexts().back(), "Disk not ready.");
}

}  // namespace
