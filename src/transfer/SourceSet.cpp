#include "transfer/SourceSet.h"

#include "console/KeyCode.h"
#include "console/KeyReader.h"
#include "selection/DirectoryScan.h"
#include "selection/FileEnumeration.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"
#include "transfer/TransferRun.h"

bool NextSourceDiskette(ProgramState& state, TransferRun& run) {
  if (!run.SourceSet) return false;
  Drive* drive = state.Dos.Drives().Find(state.Command.CurrentDrive[0]);
  if (drive == nullptr) return false;
  if (drive->Changes() == Drive::MediumChange::BySet) {
    Trapped(state, [&] { drive->NextMedium(); });
    if (!Trapped(state, [&] { return drive->HasMedium(); })) return false;
  } else {
    AttentionBeep(state);
    const char key = [&] {
      DisketteKeyScope answer(state.Console, Console::DisketteKeys::Pass);
      return AskOneKey(state, "Insert the next source diskette or [Q]uit.");
    }();
    if (key == 'Q' || key == 'q' || key == Key::Esc) return false;
    Trapped(state, [&] { drive->NextMedium(); });
  }
  run.SourceDiskette = drive->Changes() == Drive::MediumChange::BySet ? drive->MediumNumber() : run.SourceDiskette + 1;
  run.AttemptCount = 0;
  state.Command.PatternList = run.Patterns;
  ScanDirectories(state);
  if (state.Command.ScanFailed) return false;
  EnumerateFiles(state);
  return true;
}
