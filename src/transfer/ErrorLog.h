#pragma once
#include <string>
#include <string_view>

#include "console/ConsoleDevice.h"
#include "dos/FileServices.h"

struct ProgramState;

// The log every Copy and Move writes, in the current directory of the home drive.
inline constexpr const char* ErrorLogName = "korvane.err";

// "mm-dd-yyyy    hh:mm:ss": the first line of a log.
std::string ErrorLogHeader(const DosTime& now);

// Creates the log afresh (the last command's log is lost) and writes its header.
void CreateErrorLog(ProgramState& state);

// Appends one line, sets ErrorsEncountered and counts it in ErrorLines.
void WriteErrorLogLine(ProgramState& state, std::string_view line);
// Appends a line that tells of nothing gone wrong.
void WriteLogLine(ProgramState& state, std::string_view line);

// Closes the log; nothing happens when it is not open.
void CloseErrorLog(ProgramState& state);

// Closes the log whenever the command ends, an abandon included.
class ErrorLogCloser {
 public:
  explicit ErrorLogCloser(ProgramState& state) : state_(state) {}
  ~ErrorLogCloser();
  ErrorLogCloser(const ErrorLogCloser&) = delete;
  ErrorLogCloser& operator=(const ErrorLogCloser&) = delete;

 private:
  ProgramState& state_;
};

// After the transfer: tells the user to read the log when anything went into it.
void ShowFinalReport(ProgramState& state);

// The log's words for why a copy failed; null where nothing more is known.
const char* CopyFailureText(CopyFailure failure);
