#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "dos/TextFileInterfaces.h"

// Print-outs go to a host file, appended to, or to a command ("|command")
// run through /bin/sh -c for each print-out with the lines on its input and
// its own output discarded (the screen is the program's).

// Whether a print-out could start now: the file can be appended to or
// created, or the destination is a command.
bool PrinterAccepts(const std::string& destination);

// How long a printer command may leave a line unread, or go on after the
// print-out is over, before that is a device time-out.
inline constexpr std::chrono::milliseconds PrinterPatience{5000};

// One print-out. Raises 24 when it cannot be started; writing to it raises
// 25 when the file or the command refuses the lines, and so does Close when
// the command ends in failure. A command that takes no line for `patience`,
// or has not ended `patience` after Close, raises 24. A command's print-out
// that fails ends the command with everything it started before the error
// is raised, and so does one given up without Close; the print-out is over
// then (a retry fails with 25). Writes and waits are check points of the
// stop request.
std::unique_ptr<TextFileWriter> OpenPrintOut(const std::string& destination,
                                             std::chrono::milliseconds patience = PrinterPatience);
