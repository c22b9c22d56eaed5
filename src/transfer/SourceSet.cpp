/*
 * Brings the next diskette of a source set into use and rebuilds the list of files from it.
 * SetRestore says which diskette is needed; the drive then moves there itself or the user is
 * asked, and the catalogue is read before the run's diskette number is settled. Only then are the
 * directories scanned and the files listed.
 */
#include "transfer/SourceSet.h"

#include "selection/DirectoryScan.h"
#include "selection/FileEnumeration.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "transfer/DisketteQuestion.h"
#include "transfer/SetRestore.h"
#include "transfer/TransferRun.h"

bool NextSourceDiskette(ProgramState& state, TransferRun& run, SetRestore& restore) {
  if (!run.SourceSet) return false;
  Drive* drive = state.Dos.Drives().Find(state.Command.CurrentDrive[0]);
  if (drive == nullptr) return false;
  // Where the set's catalogue tells which diskettes hold what the search
  // takes, those alone are read.
  const std::optional<int> needed = restore.NextNeeded(run.SourceDiskette, run.Patterns);
  // An unknown answer, nullopt, does not equal 0 and goes on to the next diskette in turn.
  if (needed == 0) return false;
  if (drive->Changes() == Drive::MediumChange::BySet) {
    Trapped(state, [&] {
      if (needed) {
        drive->SelectMedium(*needed);
      } else {
        drive->NextMedium();
      }
    });
    if (!Trapped(state, [&] { return drive->HasMedium(); })) return false;
    restore.ReadCatalogue(state.Command.CurrentDrive[0]);
  } else {
    // A copy, not a reference: ReadCatalogue replaces the catalogue that Current() refers to.
    const std::optional<Catalogue> before = restore.Current();
    // After diskette 2 with no listing of the set, this is "3"; with no catalogue either, it stays
    // empty.
    const std::string wanted = needed ? std::to_string(*needed) : before ? std::to_string(before->Diskette + 1) : "";
    std::string prompt =
        needed ? "Insert source diskette " + wanted + " or [Q]uit." : "Insert the next source diskette or [Q]uit.";
    while (true) {
      if (!DisketteGoesOn(state, prompt)) return false;
      Trapped(state, [&] { drive->NextMedium(); });
      restore.ReadCatalogue(state.Command.CurrentDrive[0]);
      const std::optional<Catalogue>& now = restore.Current();
      // Without catalogues to go by the diskette is read as it stands.
      if (!before || !now || (SameSet(*before, *now) && std::to_string(now->Diskette) == wanted)) break;
      prompt = OtherDisketteText(*before, *now, wanted);
    }
  }
  const std::optional<Catalogue>& read = restore.Current();
  // RunProgress sees a change of source diskette by this number, so without a catalogue it still
  // goes up by one.
  run.SourceDiskette = drive->Changes() == Drive::MediumChange::BySet ? drive->MediumNumber()
                       : read                                         ? read->Diskette
                                                                      : run.SourceDiskette + 1;
  run.AttemptCount = 0;
  state.Command.PatternList = run.Patterns;
  ScanDirectories(state);
  if (state.Command.ScanFailed) return false;
  EnumerateFiles(state);
  return true;
}
