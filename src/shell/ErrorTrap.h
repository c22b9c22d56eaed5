#pragma once
#include "drive/DeviceError.h"
#include "shell/CommandAbandoned.h"
#include "shell/ProgramState.h"

// Arming points: the full entry first shows the error number, the quiet one
// starts with the error's own message.
void ArmErrorTrap(ProgramState& state);
void ArmQuietErrorTrap(ProgramState& state);

// Tells the user about a device failure on the status line and sounds three
// low beeps. Returns when the user wants the failed operation tried again;
// otherwise clears OfferRetry and throws CommandAbandoned. With retryPossible
// false (nothing is left to retry) no retry is offered.
void RunErrorTrap(ProgramState& state, DosError error, bool retryPossible = true);

// Runs one operation that may fail at device level. A DeviceError goes to the
// error trap, which either runs the same operation again (as often as the
// user asks) or abandons the command.
template <class Operation>
decltype(auto) Trapped(ProgramState& state, Operation&& operation) {
  for (;;) {
    DosError failure{};
    try {
      return operation();
    } catch (const DeviceError& error) {
      failure = error.error;
    }
    RunErrorTrap(state, failure);
  }
}
