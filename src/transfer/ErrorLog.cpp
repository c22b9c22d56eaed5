/*
 * Keeps the log of one command, from its header line to the closing message that points the user
 * to it. The open log sits in the command's state, and an empty slot there means no log.
 * CreateErrorLog must run first, as lines written without a log are dropped.
 */
#include "transfer/ErrorLog.h"

#include <cstdio>

#include "console/KeyReader.h"
#include "console/Pause.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

std::string ErrorLogHeader(const DosTime& now) {
  char text[32];
  // 3 January 2027 at 02:53:22 gives "01-03-2027    02:53:22", 22 characters and the closing null
  // in a buffer of 32.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d    %02d:%02d:%02d", now.month, now.day, now.year,
                now.hour, now.minute, now.second);
  return text;
}

void CreateErrorLog(ProgramState& state) {
  // Without a directory the name lands in the current directory of the
  // drive named, which is where the user started the program (or, started
  // outside every drive, in that folder).
  const std::string path = state.HomeDrive.substr(0, 2) + ErrorLogName;
  state.Command.ErrorLog = Trapped(state, [&] { return state.Dos.CreateLogFile(path); });
  const std::string header = ErrorLogHeader(state.Console.device.Now()) + "\r\n";
  Trapped(state, [&] { state.Command.ErrorLog->Write(header); });
}

void WriteErrorLogLine(ProgramState& state, std::string_view line) {
  // Flag and count are set before the write, so the error still counts when no log is open and the
  // line itself is lost.
  state.Command.ErrorsEncountered = true;
  ++state.Command.ErrorLines;
  WriteLogLine(state, line);
}

void WriteLogLine(ProgramState& state, std::string_view line) {
  if (!state.Command.ErrorLog) return;
  const std::string text = std::string(line) + "\r\n";
  Trapped(state, [&] { state.Command.ErrorLog->Write(text); });
}

void CloseErrorLog(ProgramState& state) {
  if (!state.Command.ErrorLog) return;
  Trapped(state, [&] { state.Command.ErrorLog->Close(); });
  // Emptying the slot makes a second call return at the check above.
  state.Command.ErrorLog.reset();
}

// Goes round the trap that CloseErrorLog uses, since a destructor running while an exception
// unwinds must not let another escape. After CloseErrorLog the slot is already empty and this does
// nothing.
ErrorLogCloser::~ErrorLogCloser() {
  // The writer's destructor closes the file and raises nothing.
  state_.Command.ErrorLog.reset();
}

void ShowFinalReport(ProgramState& state) {
  if (!state.Command.ErrorsEncountered) return;
  // A log outside every drive is named as the user's shell finds it.
  ShowStatus(state, state.Dos.LogInStartFolder() ? "Errors encountered. See ./KORVANE.ERR for explaination."
                                                 : "Errors encountered. See Korvane.err for explaination.");
  PlayTone(state.Console, 100, 5);
  PlayTone(state.Console, 80, 5);
  Pause(state.Console, 3);
}

const char* CopyFailureText(CopyFailure failure) {
  switch (failure) {
    case CopyFailure::SourceVanished: return "Source file vanished";
    case CopyFailure::SourceUnreadable: return "Source file unreadable";
    case CopyFailure::Link: return "Symbolic link refused";
    case CopyFailure::TargetDirectory: return "Target name is a directory";
    case CopyFailure::TargetReadOnly: return "Target file is read-only";
    case CopyFailure::TargetName: return "Target refused the name";
    case CopyFailure::TargetDirectoryFull: return "Target directory full";
    case CopyFailure::TargetFull: return "File did not fit the target";
    case CopyFailure::Differs: return "Verify failed: the diskette's copy differs from its catalogue";
    case CopyFailure::Unknown: break;
  }
  // Reached for Unknown, so a caller must test for null before making a string of the result.
  return nullptr;
}

