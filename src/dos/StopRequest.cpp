/*
 * A signal is only noted in a flag here; CheckStop turns it into an exception where the program
 * polls.
 */
#include "dos/StopRequest.h"

#include <exception>

namespace {

// The one flag a signal handler writes.
volatile std::sig_atomic_t requested = 0;

}  // namespace

void RequestStop(int signal) noexcept {
  if (requested == 0) requested = signal;
}

int StopSignal() noexcept { return requested; }

void ClearStopRequest() noexcept { requested = 0; }

void CheckStop() {
  // Nothing is thrown while another exception unwinds, since one escaping a destructor then would
  // terminate the program; the flag stays set.
  if (const int signal = requested; signal != 0 && std::uncaught_exceptions() == 0) throw StopRequested{signal};
}
