/*
 * Passes a stop from a signal handler to ordinary code through a flag and a non-blocking pipe. The
 * handler side does no more than set the flag and write one byte; the other side makes and drains
 * the pipe and, at check points, turns the flag into an exception.
 */
#include "drive/StopRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace {

// What a signal handler writes: the request, and one byte into the pipe
// once its write end is known.
volatile std::sig_atomic_t requested = 0;
volatile std::sig_atomic_t wakeWrite = -1;
int wakeRead = -1;
CheckPointWatcher watcher;

}  // namespace

void WakeWaits() noexcept {
  if (const int fd = wakeWrite; fd >= 0) {
    // The interrupted code may be about to read errno after a failed call, so the handler must
    // leave it as found.
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(fd, "", 1);
    errno = saved;
  }
}

void RequestStop(int signal) noexcept {
  if (requested == 0) requested = signal;
  WakeWaits();
}

int StopSignal() noexcept { return requested; }

void DrainWakePipe() noexcept {
  if (wakeRead < 0) return;
  char drain[64];
  while (::read(wakeRead, drain, sizeof drain) > 0) {
  }
}

void ClearStopRequest() noexcept {
  requested = 0;
  DrainWakePipe();
}

int WakePipe() noexcept {
  if (wakeRead < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    wakeRead = fds[0];
    // Set before the flag is tested: a signal from here on writes its own byte, an earlier one is
    // caught below.
    wakeWrite = fds[1];
    // Asked for before the pipe was there.
    if (requested != 0) {
      [[maybe_unused]] const ssize_t n = ::write(fds[1], "", 1);
    }
  }
  return wakeRead;
}

CheckPointWatcher SetCheckPointWatcher(CheckPointWatcher next) noexcept {
  const CheckPointWatcher previous = watcher;
  watcher = next;
  return previous;
}

void CheckStop() {
  if (watcher.call != nullptr && std::uncaught_exceptions() == 0) watcher.call(watcher.context);
  if (const int signal = requested; signal != 0 && std::uncaught_exceptions() == 0) throw StopRequested{signal};
}
