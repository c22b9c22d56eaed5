/*
 * Reports a device failure on the status line and decides whether the operation runs again or the
 * command ends. Returning from RunErrorTrap means retry, and Trapped then loops; the other way out
 * is CommandAbandoned. The arming functions only choose whether the numbered message comes first.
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
  int number;
  std::string_view text;
  bool retryable;  // a retry can help even when the command did not ask for one
};

constexpr std::array<TrapMessage, 12> Messages{{
    {24, "Device Timeout.", false},
    {25, "Device Fault.", true},
    {27, "Out of Paper.", true},
    {52, "Bad File Name or Number.", false},
    {53, "File not Found.", false},
    {57, "Device I/O error.", true},
    {61, "Disk Full.", false},
    {68, "Device unavailable.", false},
    {71, "Disk not ready.", true},
    {72, "Disk Media Error.", true},
    {75, "Path/File access error.", true},
    {76, "Path not found.", false},
}};

// Null means an unlisted number: the trap then shows no text of its own and offers a retry only if
// OfferRetry is set.
const TrapMessage* FindMessage(int number) {
  for (const TrapMessage& message : Messages) {
    if (message.number == number) return &message;
  }
  return nullptr;
}

constexpr int RetryColumn = 45;

}  // namespace

void ArmErrorTrap(ProgramState& state) { state.ErrorTrapEntry = TrapEntry::Full; }
void ArmQuietErrorTrap(ProgramState& state) { state.ErrorTrapEntry = TrapEntry::Quiet; }

void RunErrorTrap(ProgramState& state, int number, bool retryPossible) {
  Console& console = state.Console;
  if (state.ErrorTrapEntry == TrapEntry::Full) {
    ShowMessage(state, "Error in execution.  Error code is " + NumberText(number), 3);
  }

  ClearStatus(state);
  bool retryable = false;
  if (const TrapMessage* message = FindMessage(number)) {
    PrintText(console, message->text);
    retryable = message->retryable;
  }

  for (int beep = 0; beep < 3; ++beep) {
    PlayTone(console, 100, 1);
    Pause(console, 1);
  }

  // Number 71 is retryable by itself, while 61 needs OfferRetry; with retryPossible false neither
  // asks.
  const bool asked = retryPossible && (retryable || state.OfferRetry);
  if (asked) {
    GotoRowCol(console, StatusRow, RetryColumn);
    PrintText(console, "Retry? [y/n]");
    // OfferRetry stays set on this way out, so another failure of the repeated operation can ask
    // again.
    if (AskYesNo(console) == 'Y') return;
  }
  // With OfferRetry the user has just answered and needs no time to read.
  if (!state.OfferRetry || !asked) Pause(console, 3);

  state.OfferRetry = false;
  throw CommandAbandoned{};
}
