#include "transfer/TransferSetup.h"

#include <string>

#include "console/KeyCode.h"
#include "console/YesNo.h"
#include "drive/DeviceError.h"
#include "drive/DosName.h"
#include "drives/DriveServices.h"
#include "drives/MakeDirectory.h"
#include "console/Pause.h"
#include "selection/DirectoryPicker.h"
#include "selection/DriveLetterPrompt.h"
#include "selection/FileEnumeration.h"
#include "selection/FileSpecification.h"
#include "shell/CommandAbandoned.h"
#include "shell/ErrorTrap.h"
#include "shell/ModeScope.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"
#include "transfer/DisketteEstimate.h"
#include "transfer/ErrorLog.h"
#include "transfer/SubstitutionList.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferRun.h"

namespace {

constexpr int TargetRow = 19, TargetColumn = 16, TargetForeground = 13, TargetBackground = 0;
constexpr int FixedDisk = 1;

bool IsSourceDrive(const ProgramState& state, char letter) {
  for (const std::string& drive : state.Command.DriveList) {
    if (!drive.empty() && drive[0] == letter) return true;
  }
  return false;
}

// Asks for the target drive and directory, making the directory on request.
// True when it made the target directory.
bool AskTarget(ProgramState& state, TransferSettings& settings) {
  ClearWorkArea(state);
  const char key = UpperAscii(AskOneKey(state, "Target Drive:"));
  if (key == Key::Enter) throw CommandAbandoned{};
  if (IsSourceDrive(state, key)) {
    ShowMessage(state, "Source and Target drive cannot be the same.", 5);
    throw CommandAbandoned{};
  }
  settings.TargetLetter = key;
  PrintAt(state.Console, TargetRow, TargetColumn, TargetForeground, TargetBackground, std::string(1, key));

  ShowStatus(state, "Target directory (RETURN if Root)");
  settings.TargetDirectory = ReadOptionalField(state, 8, 52);
  settings.TargetPath = std::string(1, key) + ":\\" + settings.TargetDirectory;
  PrintAt(state.Console, TargetRow, TargetColumn, TargetForeground, TargetBackground, settings.TargetPath);

  // An empty diskette drive here is something the user can put right.
  bool exists = false;
  {
    ModeScope retry(state, {.OfferRetry = true});
    exists = Trapped(state, [&] { return state.Dos.DirectoryExists(settings.TargetPath + '\0'); });
  }
  if (exists) return false;
  if (!AskYesNoQuestion(state, "Target subdirectory does not exist.  Create one? [y/n]")) throw CommandAbandoned{};
  int made = 0;
  Trapped(state, [&] { MakeDirectory(state.Dos, settings.TargetPath, made); });
  if (made != 1) {
    ShowMessage(state, "Unable to create directory.", 3);
    throw CommandAbandoned{};
  }
  return true;
}

// A directory made for a run that wrote nothing into it would only be
// left behind empty. One that holds anything stays.
void RemoveIfEmpty(ProgramState& state, const std::string& directory) {
  try {
    state.Dos.RemoveDirectory(directory);
  } catch (const DeviceError&) {
    // The command is over: a drive that fails now keeps the directory.
  }
}

void RunOnTarget(ProgramState& state, TransferRun& run, bool listCut);

// The identity of a directory (drive and path), where its drive tells one
// no other drive shares: a host directory's device and inode.
std::optional<DirectoryIdentity> HostDirectoryIdentity(ProgramState& state, const std::string& path) {
  const std::optional<ResolvedPath> directory = state.Dos.Drives().Resolve(path);
  Drive* drive = directory ? state.Dos.Drives().Find(directory->letter) : nullptr;
  if (drive == nullptr) return std::nullopt;
  const std::optional<Drive::Subdirectories> listed =
      Trapped(state, [&] { return drive->ListSubdirectoriesAndIdentity(directory->path); });
  if (!listed || !listed->identity || listed->identity->device == 0) return std::nullopt;
  return listed->identity;
}

// A branch copied into a directory of its own would take its own copies
// again (two letters over nested host folders).
bool TargetInABranch(ProgramState& state, const TransferSettings& settings) {
  if (state.Command.BranchList.empty()) return false;
  const std::optional<DirectoryIdentity> target = HostDirectoryIdentity(state, settings.TargetPath);
  if (!target) return false;
  for (const FileRow& row : state.Command.FileTable) {
    if (!row.Directory || row.KeptFrom == 0) continue;
    if (HostDirectoryIdentity(state, row.Name) == target) return true;
  }
  for (const std::string& branch : state.Command.BranchList)
    if (HostDirectoryIdentity(state, state.Command.CurrentDrive.substr(0, 1) + ":" + branch) == target) return true;
  return false;
}

bool IsDisketteDrive(ProgramState& state, char letter) {
  std::string drive(1, letter), description;
  // A disk of unknown kind is taken as a diskette, so a full one asks for the next.
  int type = 0;
  // If the call returns without setting type, the 0 stays; it differs from FixedDisk (1), so the
  // drive counts as a diskette drive.
  Trapped(state, [&] { DriveType(state.Dos, drive, description, type); });
  return type != FixedDisk;
}

void RunTransfer(ProgramState& state, TransferKind kind) {
  ErrorLogCloser closer(state);
  TransferRun run;
  TransferSettings& settings = run.Transfer;
  settings.TransferMode = kind;
  ArmErrorTrap(state);
  state.Command.ErrorsEncountered = false;
  state.Command.SubstitutionMode = false;

  std::string listName;
  if (AskYesNoQuestion(state, "Use substitution list [y/n]? ")) {
    ShowStatus(state, "Name of substitution list?");
    listName = ReadField(state, 24, 43);
    state.Command.SubstitutionMode = true;
    if (!SubstitutionListExists(state, listName)) {
      ShowMessage(state, "Substitution list does not exist.", 2);
      throw CommandAbandoned{};
    }
  }

  ShowStatus(state, "Source Drive");
  AskDriveLetter(state);
  bool listCut = false;
  if (state.Command.SubstitutionMode) {
    listCut = ReadSubstitutionList(state, listName);
  } else {
    PickSourceDirectories(state, true);
    AskFileSpecification(state);
  }

  ShowStatus(state, "Exclude files with: ");
  state.Command.ExclusionText = ReadOptionalField(state, 8, 36);

  if (AskTarget(state, settings)) {
    const std::string made = settings.TargetPath;
    try {
      RunOnTarget(state, run, listCut);
    } catch (const CommandAbandoned&) {
      RemoveIfEmpty(state, made);
      throw;
    }
    RemoveIfEmpty(state, made);
  } else {
    RunOnTarget(state, run, listCut);
  }
}

// From the target on: the search, the questions, the run.
void RunOnTarget(ProgramState& state, TransferRun& run, bool listCut) {
  TransferSettings& settings = run.Transfer;
  settings.DisketteTarget = IsDisketteDrive(state, settings.TargetLetter);
  settings.EstimateWanted =
      settings.DisketteTarget && AskYesNoQuestion(state, "Calculate number of diskettes for copy? [y/n]");

  // A branch off a diskette is taken from every diskette of its set.
  run.SourceSet = !state.Command.BranchList.empty() && IsDisketteDrive(state, state.Command.CurrentDrive[0]);
  if (run.SourceSet) {
    const Drive* source = state.Dos.Drives().Find(state.Command.CurrentDrive[0]);
    run.SourceDiskette = source ? source->MediumNumber() : 1;
    state.Command.SearchOfASet = true;
    run.Patterns = state.Command.PatternList;
  }
  CreateErrorLog(state);
  if (listCut) WriteErrorLogLine(state, SubstitutionListCutText(state));
  EnumerateFiles(state);
  if (TargetInABranch(state, settings)) {
    ShowMessage(state, "The target directory lies inside a source branch.", 3);
    CloseErrorLog(state);
    throw CommandAbandoned{};
  }
  if (state.Command.NonDirectoryCount == 0) {
    ShowMessage(state, "No files found.", 3);
    CloseErrorLog(state);
    throw CommandAbandoned{};
  }
  if (settings.EstimateWanted) ShowDisketteEstimate(state);

  ShowStatus(state, "Ok to begin? [y/n]");
  AttentionBeep(state);
  if (AskYesNo(state.Console) != 'Y') {
    CloseErrorLog(state);
    throw CommandAbandoned{};
  }
  TransferFiles(state, run);
}

}  // namespace

void Copy(ProgramState& state) { RunTransfer(state, TransferKind::Copy); }

void Move(ProgramState& state) { RunTransfer(state, TransferKind::Move); }
