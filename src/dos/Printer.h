#pragma once
#include <memory>
#include <string>

#include "dos/FileServices.h"

// Print-outs go to a host file, appended to, or to a command ("|command")
// run through /bin/sh -c for each print-out with the lines on its input and
// its own output discarded (the screen is the program's).

// Whether a print-out could start now: the file can be appended to or
// created, or the destination is a command.
bool PrinterAccepts(const std::string& destination);

// One print-out. Raises 24 when it cannot be started; writing to it raises
// 25 when the file or the command refuses the lines, and so does Close when
// the command ends in failure.
std::unique_ptr<TextFileWriter> OpenPrintOut(const std::string& destination);
