#pragma once
#include <functional>
#include <iosfwd>

// The exit status of a run that memory could not carry on.
inline constexpr int OutOfMemoryStatus = 3;

// Runs the program, whose objects (the terminal, the error log, the files
// being written) are all gone once it returns or throws, and tells how it
// ended: 0 when it returned. Memory running out ends it with
// "korvane: out of memory" on err and OutOfMemoryStatus, once flush has
// stored what the drives were given; any other failure with its one line and
// status 1 (a StartupError with its own). A stop request passes through.
int RunToTheEnd(const std::function<void()>& program, const std::function<void()>& flush, std::ostream& err);

class StartupError;
// Tells why the program could not start on err, as its one line; its exit
// status.
int ReportStartupError(const StartupError& failure, std::ostream& err);
