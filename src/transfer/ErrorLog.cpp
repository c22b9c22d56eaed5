#include "transfer/ErrorLog.h"

#include <cstdio>

#include "console/KeyReader.h"
#include "console/Pause.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

std::string ErrorLogHeader(const ClockDateTime& now) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d    %02d:%02d:%02d", now.month, now.day, now.year,
                now.hour, now.minute, now.second);
  return text;
}

void CreateErrorLog(ProgramState& state) {
  // Without a directory the name lands in the current directory of the
  // drive named, which is where the user started the program.
  const std::string path = state.HomeDrive.substr(0, 2) + ErrorLogName;
  state.ErrorLog = Trapped(state, [&] { return state.dos.CreateTextFile(path); });
  const std::string header = ErrorLogHeader(state.console.device.Now()) + "\r\n";
  Trapped(state, [&] { state.ErrorLog->Write(header); });
}

void WriteErrorLogLine(ProgramState& state, std::string_view line) {
  state.transfer.ErrorsEncountered = true;
  if (!state.ErrorLog) return;
  const std::string text = std::string(line) + "\r\n";
  Trapped(state, [&] { state.ErrorLog->Write(text); });
}

void CloseErrorLog(ProgramState& state) {
  if (!state.ErrorLog) return;
  Trapped(state, [&] { state.ErrorLog->Close(); });
  state.ErrorLog.reset();
}

ErrorLogCloser::~ErrorLogCloser() {
  // The writer's destructor closes the file and raises nothing.
  state_.ErrorLog.reset();
}

void ShowFinalReport(ProgramState& state) {
  if (!state.transfer.ErrorsEncountered) return;
  ShowStatus(state, "Errors encountered. See Korvane.err for explaination.");
  PlayTone(state.console, 100, 5);
  PlayTone(state.console, 80, 5);
  Pause(state.console, 3);
}
