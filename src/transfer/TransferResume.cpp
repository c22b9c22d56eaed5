#include "transfer/TransferResume.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "drive/DosName.h"
#include "dos/FileServices.h"
#include "shell/CommandAbandoned.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"
#include "transfer/DisketteQuestion.h"
#include "transfer/ErrorLog.h"
#include "transfer/RunCatalogue.h"
#include "transfer/TransferRun.h"

namespace {

// How long a catalogue not trusted is told before the question hides it.
constexpr int ToldSeconds = 2;

std::string CatalogueInDrive(const TransferRun& run) { return CatalogueIn(run.Transfer.TargetLetter); }

std::optional<Catalogue> ReadInDrive(ProgramState& state, const TransferRun& run) {
  return ReadCatalogueFile(state, CatalogueInDrive(run), false, ToldSeconds);
}

// Where a stopped run goes on, and what its set holds by then.
struct Stopped {
  Catalogue record;
  int diskette = 1;
  bool inPlace = false;  // that diskette is in the drive
};

enum class Taken { No, Yes, Finished };

// The catalogue of the diskette the record says the run stopped on, where it
// is of the set: what it says of its own diskette is newer than the record
// (a kill between the diskette's catalogue and the copy at home). Its rows
// of earlier diskettes, where it lists them, are the record's.
Taken TakeIn(Stopped& stopped, const std::optional<Catalogue>& there) {
  if (!there || !SameSet(*there, stopped.record) || there->Diskette != stopped.diskette) return Taken::No;
  if (there->State == CatalogueState::Complete) return Taken::Finished;
  Catalogue merged = *there;
  const bool listsEarlier = std::any_of(there->Rows.begin(), there->Rows.end(),
                                        [&](const CatalogueRow& row) { return row.Diskette < there->Diskette; });
  if (!listsEarlier) {
    merged.Rows.clear();
    for (const CatalogueRow& row : stopped.record.Rows)
      if (row.Diskette < there->Diskette) merged.Rows.push_back(row);
    merged.Rows.insert(merged.Rows.end(), there->Rows.begin(), there->Rows.end());
  }
  stopped.record = std::move(merged);
  stopped.diskette = *StoppedOn(stopped.record);
  return Taken::Yes;
}

// The stopped run the drive's diskette belongs to, if any. A set of images
// is left holding the diskette it stopped on.
std::optional<Stopped> FindStopped(ProgramState& state, const TransferRun& run, Drive& drive) {
  const std::optional<Catalogue> home = ReadCatalogueFile(state, HomeCataloguePath(state), true, ToldSeconds);
  const std::optional<Catalogue> here = ReadInDrive(state, run);
  const bool bySet = drive.Changes() == Drive::MediumChange::BySet;
  std::optional<Catalogue> record;
  // A set's first diskette carries its catalogue from the first prompt on;
  // a diskette changed by hand may be the one a kill left without any.
  const bool homeOfTheSet = home && (here ? SameSet(*home, *here) : !bySet);
  if (homeOfTheSet && home->State == CatalogueState::Complete) return std::nullopt;
  if (homeOfTheSet) {
    record = home;
  } else if (here && here->State != CatalogueState::Complete) {
    record = here;
  }
  if (!record) return std::nullopt;
  Stopped stopped{*record, *StoppedOn(*record)};
  if (bySet) {
    for (;;) {
      if (stopped.diskette != drive.MediumNumber()) Trapped(state, [&] { drive.SelectMedium(stopped.diskette); });
      const int before = stopped.diskette;
      const Taken taken = TakeIn(stopped, ReadInDrive(state, run));
      if (taken == Taken::Finished) return std::nullopt;
      if (taken == Taken::No || stopped.diskette == before) break;
    }
    stopped.inPlace = true;
  } else {
    const int before = stopped.diskette;
    const Taken taken = TakeIn(stopped, here);
    if (taken == Taken::Finished) return std::nullopt;
    stopped.inPlace = taken == Taken::Yes ? stopped.diskette == before : !here;
  }
  const bool holds = std::any_of(stopped.record.Rows.begin(), stopped.record.Rows.end(),
                                 [](const CatalogueRow& row) { return row.Verified; });
  if (!holds) return std::nullopt;
  return stopped;
}

// By hand: the diskette it stopped on, asked for until it is in the drive.
// One that carries no catalogue is taken for it (a kill left it so); one of
// the set that is no longer the last is taken in, and the next asked for.
void InsertStoppedOn(ProgramState& state, const TransferRun& run, Drive& drive, Stopped& stopped) {
  std::string prompt = "Insert diskette " + std::to_string(stopped.diskette) + " or [Q]uit.";
  for (;;) {
    if (!DisketteGoesOn(state, prompt)) {
      CloseErrorLog(state);
      throw CommandAbandoned{};
    }
    Trapped(state, [&] { drive.NextMedium(); });
    const std::optional<Catalogue> there = ReadInDrive(state, run);
    if (!there) return;
    const int before = stopped.diskette;
    const Taken taken = TakeIn(stopped, there);
    if (taken == Taken::Yes && stopped.diskette == before) return;
    const std::string wanted = std::to_string(stopped.diskette);
    prompt = taken == Taken::Yes ? "Insert diskette " + wanted + " or [Q]uit."
                                 : OtherDisketteText(stopped.record, *there, wanted);
  }
}

// Each file's path below the target directory by its own names, as its
// catalogue row gives it; empty for a directory or one that cannot be read.
std::vector<std::string> OwnPaths(ProgramState& state) {
  Dos& dos = state.Dos;
  std::unordered_map<std::string, std::string> folders;  // source folder -> own path of it below the branch
  const auto folder = [&](const std::string& source, std::size_t from, std::size_t end) -> const std::string& {
    const std::string path = source.substr(0, end);
    if (const auto known = folders.find(path); known != folders.end()) return known->second;
    const std::size_t above = path.rfind('\\');
    std::string own;
    if (above != std::string::npos && above + 1 > from) own = folders[path.substr(0, above)];
    const std::string name = Trapped(state, [&] { return dos.DirectoryOwnName(path); });
    return folders[path] = own + (name.empty() ? path.substr(above + 1) : name) + '\\';
  };
  std::vector<std::string> paths;
  for (const FileRow& row : state.Command.FileTable) {
    paths.emplace_back();
    if (row.Directory) continue;
    std::string own;
    const std::size_t slash = row.Name.rfind('\\');
    if (row.KeptFrom > 0 && slash != std::string::npos && slash > row.KeptFrom) {
      // Each level from the branch down, the outer ones first.
      for (std::size_t end = row.Name.find('\\', row.KeptFrom); end != std::string::npos && end <= slash;
           end = row.Name.find('\\', end + 1))
        own = folder(row.Name, row.KeptFrom, end);
    }
    paths.back() = own + Trapped(state, [&] { return dos.OwnName(WithoutTrailingBlanks(row.Name)); });
  }
  return paths;
}

// The source's date and time and SHA-256, as a copy of it now would take
// them; nullopt where it cannot be read.
struct SourceFacts {
  DosTime stamp;
  std::string sum;
};
std::optional<SourceFacts> FactsOf(ProgramState& state, const std::string& source) {
  const std::optional<ResolvedPath> file = state.Dos.Drives().Resolve(WithoutTrailingBlanks(source));
  Drive* drive = file ? state.Dos.Drives().Find(file->letter) : nullptr;
  if (drive == nullptr || file->path.empty()) return std::nullopt;
  return Trapped(state, [&]() -> std::optional<SourceFacts> {
    const std::unique_ptr<FileReader> reader = drive->OpenRead(file->path);
    if (!reader) return std::nullopt;
    Sha256 sum;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    for (long got; (got = reader->Read(buffer.data(), buffer.size())) != 0;) {
      if (got < 0) return std::nullopt;
      sum.Update(buffer.data(), static_cast<std::size_t>(got));
    }
    return SourceFacts{reader->Stamp(), sum.FinalHex()};
  });
}

// Every file the set holds verified is passed over; a Move's source of one
// goes, as it would have once its copy read back.
void PassOverHeld(ProgramState& state, const TransferRun& run, const std::vector<std::string>& own) {
  const VerifiedFiles held(run.Catalogue);
  const bool move = run.Transfer.TransferMode == TransferKind::Move;
  auto& table = state.Command.FileTable;
  for (std::size_t i = 0; i < table.size(); ++i) {
    FileRow& row = table[i];
    const std::uint64_t size = static_cast<std::uint64_t>(std::max<std::int64_t>(row.Size, 0));
    if (row.Directory || row.Done || own[i].empty() || !held.Lists(own[i], size)) continue;
    const std::optional<SourceFacts> facts = FactsOf(state, row.Name);
    if (!facts || !held.Holds(own[i], size, facts->stamp, facts->sum)) continue;
    row.Done = true;
    if (move) Trapped(state, [&] { return state.Dos.DeleteFile(WithTerminator(row.Name)); });
  }
}

// The diskette in the drive keeps, of the run's files, the copies its rows
// call verified: every other copy of one (what a kill or a stop left,
// unread or unread back) goes, as the run would replace it.
void TakeOffUnverified(ProgramState& state, const TransferRun& run, const std::vector<std::string>& own) {
  std::unordered_set<std::string> kept, ours(own.begin(), own.end());
  for (const CatalogueRow& row : run.Catalogue.Rows) {
    const std::string& stored = row.Stored.empty() ? row.Path : row.Stored;
    ours.insert(stored);
    if (row.Diskette == run.DisketteNumber && row.Verified) kept.insert(stored);
  }
  ours.erase(std::string());
  const std::optional<ResolvedPath> target = state.Dos.Drives().Resolve(run.Transfer.TargetPath);
  Drive* drive = target ? state.Dos.Drives().Find(target->letter) : nullptr;
  if (drive == nullptr) return;
  const auto text = [&](const DosPath& path) {
    std::string t = std::string(1, target->letter) + ":";
    for (const std::string& part : path) t += "\\" + part;
    return t;
  };
  std::vector<std::pair<DosPath, std::string>> folders{{target->path, std::string()}};
  while (!folders.empty()) {
    const auto [folder, ownFolder] = folders.back();
    folders.pop_back();
    const std::optional<std::vector<DirRecord>> records = Trapped(state, [&] { return drive->ListDirectory(folder); });
    if (!records) continue;
    for (const DirRecord& record : *records) {
      if (record.name == "." || record.name == ".." || (record.attribute & 8) != 0) continue;
      DosPath path = folder;
      path.push_back(record.name);
      if ((record.attribute & 16) != 0) {
        const std::string name = Trapped(state, [&] { return drive->DirectoryOwnName(path); });
        folders.emplace_back(path, ownFolder + (name.empty() ? record.name : name) + '\\');
        continue;
      }
      const std::string file = ownFolder + Trapped(state, [&] { return state.Dos.OwnName(text(path)); });
      if (ours.count(file) != 0 && kept.count(file) == 0)
        Trapped(state, [&] { return state.Dos.DeleteFile(WithTerminator(text(path))); });
    }
  }
}

}  // namespace

void ForgetOldCatalogue(ProgramState& state, const TransferRun& run) {
  if (!run.Catalogued) return;
  // A diskette of this run put back keeps its own.
  constexpr std::size_t HeadBytes = 1024;
  const std::optional<std::string> head =
      Trapped(state, [&] { return state.Dos.ReadWholeFile(CatalogueInDrive(run), HeadBytes); });
  if (head) {
    const std::optional<Catalogue> whose = CatalogueHead(*head);
    if (whose && SameSet(*whose, run.Catalogue)) return;
  }
  KeepCatalogueEntry(state, run);
}

bool TakeUpStoppedBackup(ProgramState& state, TransferRun& run) {
  if (!run.Catalogued) return false;
  Drive* drive = state.Dos.Drives().Find(run.Transfer.TargetLetter);
  if (drive == nullptr) return false;
  const int inDrive = drive->MediumNumber();
  // Without the read-back nothing is held verified: nothing to go on from.
  std::optional<Stopped> stopped;
  if (run.Verified) stopped = FindStopped(state, run, *drive);
  if (stopped && !AskYesNoQuestion(state, "Continue the backup stopped on diskette " +
                                              std::to_string(stopped->diskette) + "? [y/n]"))
    stopped.reset();
  if (!stopped) {
    if (drive->MediumNumber() != inDrive) Trapped(state, [&] { drive->SelectMedium(inDrive); });
    ForgetOldCatalogue(state, run);
    // The copy at home tells of this run from now on, so that a kill before
    // its first prompt is never taken for the earlier run's.
    WriteCatalogue(state, run, CatalogueState::Stopped, 0, false);
    return false;
  }
  if (!stopped->inPlace) InsertStoppedOn(state, run, *drive, *stopped);
  run.DisketteNumber = stopped->diskette;
  run.Catalogue = std::move(stopped->record);
  const std::vector<std::string> own = OwnPaths(state);
  TakeOffUnverified(state, run, own);
  // What was never read back is written again.
  std::erase_if(run.Catalogue.Rows, [](const CatalogueRow& row) { return !row.Verified; });
  RecountCatalogue(run);
  PassOverHeld(state, run, own);
  const std::optional<SpaceFigures> space = Trapped(state, [&] { return drive->Space(); });
  // The diskette's catalogue matches it again before anything more is written.
  WriteCatalogue(state, run, CatalogueState::Stopped, space ? space->totalBytes : 0);
  return true;
}
