#pragma once
#include <array>
#include <csignal>

// A termination signal asks the program to end. The signal handler only
// records it; the console's waits and the long loops (copying, scanning,
// searching, printing) look at it and unwind to main with StopRequested,
// so that every owner closes what it holds on the way out.

// The signals that ask for an end.
inline constexpr std::array StopSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Thrown at a check point once a stop is asked for. Neither a device error
// nor an abandoned command: the error trap and the main menu let it pass.
struct StopRequested {
  int signal;
};

// Records the signal; the first one asked for is kept. Safe in a handler.
void RequestStop(int signal) noexcept;
// The signal asked for, or 0.
int StopSignal() noexcept;
// Forgets a request (a fresh console, a test).
void ClearStopRequest() noexcept;
// The program's one wake-up pipe: its read end is readable once a stop is
// asked for or WakeWaits is called, so that a wait on it ends then, even for
// a signal that came just before the wait. Made at the first call; -1 when it
// cannot be made. A wait that wakes drains it and looks at what it waits for.
int WakePipe() noexcept;
// Ends every wait on the pipe. Safe in a handler (one write(2) to a raw
// descriptor).
void WakeWaits() noexcept;
// Takes every byte waiting in the pipe out of it.
void DrainWakePipe() noexcept;

// A check point: throws StopRequested once a stop is asked for, except while
// another exception unwinds (a destructor on that way must not throw); the
// next check point after it throws.
void CheckStop();

// Long work passes check points often, so the console is called there too
// (not while an exception unwinds), to show the screen and take in keys while
// the work runs. One watcher at a time; SetCheckPointWatcher gives back the
// one it replaces, for its owner to put back.
struct CheckPointWatcher {
  void (*call)(void* context) = nullptr;
  void* context = nullptr;
};
CheckPointWatcher SetCheckPointWatcher(CheckPointWatcher watcher) noexcept;
