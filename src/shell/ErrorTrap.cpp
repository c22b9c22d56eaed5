/*
 * Takes a caught device failure to one of two ends: a return, on which Trapped runs the operation
 * again, or a CommandAbandoned, which unwinds to the main loop. The arming functions set an entry
 * in ProgramState that stays until the next arming, and RunErrorTrap reads it to decide whether
 * the error number is shown first.
 */
#include "shell/ErrorTrap.h"

#include <array>
#include <string_view>

#include "console/KeyReader.h"
#include "console/ScreenPrimitives.h"
#include "console/YesNo.h"
#include "console/Pause.h"
#include "shell/NumberText.h"
#include "shell/StatusLine.h"

namespace {

struct TrapMessage {
  DosError error;
  std::string_view text;
  bool retryable;  // a retry can help even when the command did not ask for one
};

constexpr std::array<TrapMessage, 12> Messages{{
    {DosError::DeviceTimeout, "Device Timeout.", false},
    {DosError::DeviceFault, "Device Fault.", true},
    {DosError::OutOfPaper, "Out of Paper.", true},
    {DosError::BadFileName, "Bad File Name or Number.", false},
    {DosError::FileNotFound, "File not Found.", false},
    {DosError::DeviceIoError, "Device I/O error.", true},
    {DosError::DiskFull, "Disk Full.", false},
    {DosError::DeviceUnavailable, "Device unavailable.", false},
    {DosError::DiskNotReady, "Disk not ready.", true},
    {DosError::DiskMediaError, "Disk Media Error.", true},
    {DosError::PathFileAccess, "Path/File access error.", true},
    {DosError::PathNotFound, "Path not found.", false},
}};

// Gives null for an error without a row; RunErrorTrap then prints no text and can ask for a retry
// only through OfferRetry.
const TrapMessage* FindMessage(DosError error) {
  for (const TrapMessage& message : Messages) {
    if (message.error == error) return &message;
  }
  return nullptr;
}

// The question shares the status row with the message, so texts in Messages must end before this
// column; the longest now has 24 characters.
constexpr int RetryColumn = 45;

}  // namespace

void ArmErrorTrap(ProgramState& state) { state.ErrorTrapEntry = TrapEntry::Full; }
void ArmQuietErrorTrap(ProgramState& state) { state.ErrorTrapEntry = TrapEntry::Quiet; }

void RunErrorTrap(ProgramState& state, DosError error, bool retryPossible) {
  Console& console = state.Console;
  if (state.ErrorTrapEntry == TrapEntry::Full) {
    ShowMessage(state, "Error in execution.  Error code is " + NumberText(ErrorNumber(error)), 3);
  }

  ClearStatus(state);
  bool retryable = false;
  if (const TrapMessage* message = FindMessage(error)) {
    PrintText(console, message->text);
    retryable = message->retryable;
  }

  for (int beep = 0; beep < 3; ++beep) {
    PlayTone(console, 100, 1);
    Pause(console, 1);
  }

  // DiskNotReady is asked about at any time, DiskFull only with OfferRetry set, and neither when
  // retryPossible is false.
  const bool asked = retryPossible && (retryable || state.OfferRetry);
  if (asked) {
    GotoRowCol(console, StatusRow, RetryColumn);
    PrintText(console, "Retry? [y/n]");
    // OfferRetry is left as it was, so another failure of the same operation can ask again.
    if (AskYesNo(console) == 'Y') return;
  }
  // With OfferRetry the user has just answered and needs no time to read.
  if (!state.OfferRetry || !asked) Pause(console, 3);

  state.OfferRetry = false;
  throw CommandAbandoned{};
}
