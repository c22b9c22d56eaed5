/*
 * Turns the way a run ends into an exit status, telling a caught failure as one line on err.
 */
#include "shell/ProgramEnd.h"

#include <exception>
#include <new>
#include <ostream>

#include "drive/StartupError.h"

int RunToTheEnd(const std::function<void()>& program, const std::function<void()>& flush, std::ostream& err) {
  try {
    program();
    return 0;
  } catch (const std::bad_alloc&) {
    // Nothing of the program is left holding memory here.
    flush();
    // Told only once flush has returned; an exception out of flush leaves this function, as these
    // handlers do not cover one another.
    err << "korvane: out of memory\n";
    return OutOfMemoryStatus;
  } catch (const StartupError& failure) {
    return ReportStartupError(failure, err);
  } catch (const std::exception& failure) {
    err << "korvane: " << failure.what() << '\n';
    return 1;
  }
}

int ReportStartupError(const StartupError& failure, std::ostream& err) {
  err << "korvane: " << failure.what() << '\n';
  return failure.Status();
}
