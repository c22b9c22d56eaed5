#include "transfer/TransferEngine.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/KeyCode.h"
#include "console/KeyReader.h"
#include "console/ScreenPrimitives.h"
#include "drive/DosName.h"
#include "drives/MakeDirectory.h"
#include "console/Pause.h"
#include "shell/CommandAbandoned.h"
#include "shell/ErrorTrap.h"
#include "shell/NumberText.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"
#include "transfer/ErrorLog.h"
#include "transfer/TransferProgress.h"

namespace {

constexpr int TargetRow = 19, SourceRow = 21, LineColumn = 16, LineWidth = 59;
// Typed keys and the clock are looked at every 16 KiB a copy writes: often
// enough for a figure every 100 ms and an answer to Esc on a slow medium,
// seldom enough to cost nothing on a fast one.
constexpr std::uint64_t LookEvery = 16 * 1024;
// On a fixed drive the figures read are used again while they leave room to
// spare: each file written since counted with what its blocks and entry may
// take beyond its size, room for the next file with a margin, and a fresh
// reading every few hundred files whatever they say.
constexpr std::uint64_t FileSlack = 64 * 1024, SpaceMargin = 16 << 20;
constexpr int ReadSpaceEvery = 256;

// One file to transfer. The source is the row's name as the table holds
// it, trailing blanks and all, which is also how the log names it.
struct Pair {
  std::string source;
  std::string target;
  long long size = 0;  // as the table gives it
};

bool ToDo(const FileRow& row) { return !row.Done && !row.Directory; }

const char* const StoppedText = "Stopped by the user.";
const char* const DirectoryFullText = "Target directory is full.";

// The log's words for why a copy failed; null where nothing more is known.
const char* CauseText(CopyFailure failure) {
  switch (failure) {
    case CopyFailure::SourceVanished: return "Source file vanished";
    case CopyFailure::SourceUnreadable: return "Source file unreadable";
    case CopyFailure::Link: return "Symbolic link refused";
    case CopyFailure::TargetDirectory: return "Target name is a directory";
    case CopyFailure::TargetReadOnly: return "Target file is read-only";
    case CopyFailure::TargetName: return "Target refused the name";
    case CopyFailure::TargetDirectoryFull: return "Target directory full";
    case CopyFailure::TargetFull: return "File did not fit the target";
    case CopyFailure::Unknown: break;
  }
  return nullptr;
}

class Engine {
 public:
  explicit Engine(ProgramState& state) : state_(state), dos_(state.Dos), progress_(state) {}

  // Keys typed while the run worked were meant for it (an Esc that came when
  // nothing was left to stop among them): at the menu they would choose a
  // command, or end the program.
  void DropRunKeys() { DropTypedKeys(state_.Console); }

  void Run() {
    targetPath_ = state_.Command.Transfer.TargetPath;
    if (targetPath_.empty() || targetPath_.back() != '\\') targetPath_ += '\\';
    state_.Command.DisketteNumber = 1;
    // A set of images counts on from the diskette in the drive.
    if (state_.Command.Transfer.DisketteTarget)
      if (const Drive* drive = dos_.Drives().Find(state_.Command.Transfer.TargetLetter))
        state_.Command.DisketteNumber = drive->MediumNumber();
    state_.Command.AttemptCount = 0;
    // The transfer decides when the diskette changes: the diskette keys are
    // held back to its end, except at its prompt for the next diskette,
    // where they are an answer like any other key.
    DisketteKeyScope held(state_.Console, Console::DisketteKeys::Defer);

    auto& table = state_.Command.FileTable;
    const int count = state_.Command.FileCount;
    for (int p = 0; p < count;) {
      const FileRow& row = table[static_cast<std::size_t>(p)];
      if (!ToDo(row)) {
        ++p;
        continue;
      }
      const Pair pair = PairOf(row);
      // The file's steps look at what others changed on the drives once.
      const Dos::Steps steps(dos_);
      // The target's figures, read once for both questions about this file
      // and again only after a file in the way is deleted.
      std::optional<SpaceFigures> space = TargetSpace(row.Size);
      if (space && TooLargeForTarget(row, *space)) {
        WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + pair.source +
                                      "  File too large for the target drive");
        ++p;
        continue;
      }
      if (Trapped(state_, [&] { return dos_.FileExists(WithTerminator(pair.target)); }) == 0) {
        // The file in the way may be the source itself (one directory under
        // two letters) or a copy this Move has just made: neither may go.
        if (const char* refusal = Refused(pair)) {
          Transfer(pair, refusal);
          ++p;
          continue;
        }
        // A file that only shares the DOS name (another long name with the
        // same alias) is no older copy of this one: it stays, and the copy
        // takes its own name beside it.
        if (SameOwnName(pair)) {
          Trapped(state_, [&] { return dos_.DeleteFile(WithTerminator(pair.target)); });
          space = TargetSpace(row.Size, true);
        }
      }
      const bool directoryFull = state_.Command.Transfer.DisketteTarget && TargetDirectoryFull(&pair);
      const long long free = space ? static_cast<long long>(space->freeBytes) : -1;
      if (!directoryFull && free >= row.Size) {
        Transfer(pair, nullptr);
        ++p;
        continue;
      }
      if (const std::optional<int> q = directoryFull ? std::nullopt : FirstFit(p, free)) {
        FileRow& fitting = table[static_cast<std::size_t>(*q)];
        const Pair other = PairOf(fitting);
        fitting.Done = true;
        Transfer(other, Refused(other));
        continue;  // position p again
      }
      if (!state_.Command.Transfer.DisketteTarget) {
        ShowMessage(state_, "Target drive is full.", 3);
        Quit();
      }
      AskForNextDiskette();
      // Nothing else fits anywhere: this one goes onto the fresh diskette
      // without another space test (a diskette put back unchanged may hold
      // what this run wrote).
      Transfer(pair, Refused(pair));
      ++p;
    }
    Finish();
  }

 private:
  Pair PairOf(const FileRow& row) const {
    const std::size_t slash = row.Name.rfind('\\');
    const std::string namePart = slash == std::string::npos ? row.Name : row.Name.substr(slash + 1);
    return {row.Name, targetPath_ + namePart, row.Size};
  }

  // The first row from p on that is still to do and fits into free bytes
  // (on a diskette, with its name into the target directory).
  std::optional<int> FirstFit(int p, long long free) {
    for (int q = p; q < state_.Command.FileCount; ++q) {
      const FileRow& row = state_.Command.FileTable[static_cast<std::size_t>(q)];
      if (!ToDo(row) || row.Size > free) continue;
      const Pair pair = PairOf(row);
      if (!state_.Command.Transfer.DisketteTarget || !TargetDirectoryFull(&pair)) return q;
    }
    return std::nullopt;
  }

  // A file larger than the whole medium (on a FAT one, every file of 4 GiB
  // or more) can never be written there: it is no sign of a full drive.
  static bool TooLargeForTarget(const FileRow& row, const SpaceFigures& space) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(row.Size, 0)) > space.totalBytes;
  }

  // The target's figures as they bear on a file of the size: on a diskette
  // always as read now, for its files fill it to the last byte.
  std::optional<SpaceFigures> TargetSpace(long long size, bool afresh = false) {
    const std::uint64_t wanted = static_cast<std::uint64_t>(std::max(size, 0LL));
    if (!afresh && !state_.Command.Transfer.DisketteTarget && space_ && spaceUses_ < ReadSpaceEvery &&
        space_->freeBytes >= spaceTaken_ + wanted + SpaceMargin) {
      ++spaceUses_;
      return SpaceFigures{space_->totalBytes, space_->freeBytes - spaceTaken_};
    }
    Drive* drive = dos_.Drives().Find(state_.Command.Transfer.TargetLetter);
    space_.reset();
    if (drive == nullptr) return std::nullopt;
    space_ = Trapped(state_, [&] { return drive->Space(); });
    spaceTaken_ = 0;
    spaceUses_ = 0;
    return space_;
  }

  std::optional<FileIdentity> IdentityOf(const std::string& path) {
    return Trapped(state_, [&] { return dos_.Identity(path); });
  }

  // Why writing the target would destroy the source, the open error log,
  // or the only copy of a file this Move has already deleted; null when it
  // would not.
  const char* Refused(const Pair& pair) {
    const std::optional<FileIdentity> target = IdentityOf(pair.target);
    if (!target) return nullptr;
    if (target == IdentityOf(pair.source)) return "Target is the source file";
    if (state_.Command.ErrorLog && target == state_.Command.ErrorLog->Identity()) return "Target is the open error log";
    if (std::find(movedCopies_.begin(), movedCopies_.end(), *target) != movedCopies_.end())
      return "Target is a file this Move made";
    return nullptr;
  }

  // Names compare as DOS compares them, in either letter case. A target
  // known by its DOS name alone is that name's file, as on DOS.
  bool SameOwnName(const Pair& pair) {
    const std::string target = UpperAscii(Trapped(state_, [&] { return dos_.OwnName(pair.target); }));
    if (target == UpperAscii(TargetName(pair))) return true;
    return UpperAscii(Trapped(state_, [&] { return dos_.OwnName(pair.source); })) == target;
  }

  // A diskette whose target directory takes no further entry is as full as
  // one without free bytes: every file needs an entry, and one whose own
  // name does not fit beside its short entry would lose it. Given no pair:
  // whether a short entry alone still fits.
  bool TargetDirectoryFull(const Pair* pair) {
    const std::optional<ResolvedPath> directory = dos_.Drives().Resolve(state_.Command.Transfer.TargetPath);
    Drive* drive = directory ? dos_.Drives().Find(directory->letter) : nullptr;
    if (drive == nullptr) return false;
    const std::string ownName = pair ? Trapped(state_, [&] { return dos_.OwnName(pair->source); }) : std::string();
    return Trapped(state_, [&] { return drive->DirectoryFull(directory->path, ownName); });
  }

  // A fixed disk's full directory ends the run as a full disk does, said
  // once: every file after would fail alike.
  [[noreturn]] void DirectoryFullStop() {
    WriteErrorLogLine(state_, DirectoryFullText);
    ShowMessage(state_, DirectoryFullText, 3);
    Quit();
  }

  bool IsMove() const { return state_.Command.Transfer.TransferMode == TransferKind::Move; }

  void ShowProgress(const Pair& pair) {
    Console& console = state_.Console;
    const std::string blanks(LineWidth, ' ');
    PrintAt(console, SourceRow, LineColumn, 11, 0, blanks);
    PrintAt(console, TargetRow, LineColumn, 11, 0, blanks);
    // A long host path would run over the frame.
    PrintAt(console, SourceRow, LineColumn, 11, 0, pair.source.substr(0, LineWidth));
    PrintAt(console, TargetRow, LineColumn, 15, 0, pair.target.substr(0, LineWidth));
    const std::string line = std::string(IsMove() ? "Move" : "Copy") + " in progress.  File" +
                             NumberText(state_.Command.AttemptCount) + "of" + NumberText(state_.Command.NonDirectoryCount);
    std::string diskette;
    if (state_.Command.Transfer.DisketteTarget) diskette = "to diskette #" + NumberText(state_.Command.DisketteNumber);
    progress_.Begin(line, diskette, static_cast<std::uint64_t>(std::max(pair.size, 0LL)));
  }

  // Esc typed while the program works asks whether to stop, once however
  // often it was pressed; the other keys stay waiting for the diskette
  // prompt, which they may answer.
  bool EscTyped() {
    bool typed = false;
    while (state_.Console.device.TakePendingKey(Key::Esc)) typed = true;
    return typed;
  }
  // Y loses the file in hand: only a key typed after the question answers it.
  bool StopConfirmed() {
    DropTypedKeys(state_.Console);
    return AskYesNoQuestion(state_, IsMove() ? "Stop the Move? [y/n]" : "Stop the Copy? [y/n]");
  }

  // Between two files: a stop leaves every file written so far whole.
  void AnswerEsc() {
    if (EscTyped() && StopConfirmed()) Stop();
  }

  // After every block of a copy. Giving the copy up abandons its writer,
  // which takes the partial target with it; after No the copy goes on.
  bool Copied(std::uint64_t copied) {
    // The last block looks at every key typed by then, whatever the clock
    // says: after the last file nothing else would, and an Esc typed as it
    // ends still stops it.
    const bool last = !lookedAtEnd_ && copied >= fileSize_;
    if (copied < nextLook_ && !last) return true;
    nextLook_ = copied + LookEvery;
    if (last) {
      lookedAtEnd_ = true;
      state_.Console.device.TakeInTypedKeys();
    }
    if (EscTyped()) {
      if (StopConfirmed()) {
        stopping_ = true;
        return false;
      }
      progress_.Show();
    }
    progress_.Copied(copied);
    return true;
  }

  // Makes everything written so far durable on the target's medium.
  void FlushTarget() {
    const std::string drive(1, state_.Command.Transfer.TargetLetter);
    Trapped(state_, [&] { dos_.FlushDrive(drive); });
  }

  // The copy is whole when the target, flushed to its medium, is as long as
  // the source; only then may a Move give up the source.
  bool CopyIsWhole(const Pair& pair) {
    DirEntry source, target;
    const std::string sourcePath = WithTerminator(pair.source), targetPath = WithTerminator(pair.target);
    if (Trapped(state_, [&] { return dos_.FindFirstEntry(target, targetPath, 0); }) != 0) return false;
    if (Trapped(state_, [&] { return dos_.FindFirstEntry(source, sourcePath, 0); }) != 0) return false;
    return source.Size == target.Size;
  }

  // The DOS name the target file was stored under.
  static std::string TargetName(const Pair& pair) {
    return WithoutTrailingBlanks(pair.target.substr(pair.target.rfind('\\') + 1));
  }

  // refusal: why the target may not be written, null when it may.
  void Transfer(const Pair& pair, const char* refusal) {
    AnswerEsc();
    ++state_.Command.AttemptCount;
    ShowProgress(pair);
    int result = -1;
    const char* cause = refusal;
    if (!refusal) {
      result = Trapped(state_, [&] {
        nextLook_ = LookEvery;
        fileSize_ = static_cast<std::uint64_t>(std::max(pair.size, 0LL));
        lookedAtEnd_ = false;
        return dos_.CopyFile(WithTerminator(pair.source), WithTerminator(pair.target),
                             [this](std::uint64_t copied) { return Copied(copied); });
      });
      if (stopping_) Stop();
      if (result != 0 && !state_.Command.Transfer.DisketteTarget && TargetDirectoryFull(nullptr)) DirectoryFullStop();
      if (result != 0) cause = CauseText(dos_.LastCopy().failure);
      spaceTaken_ += static_cast<std::uint64_t>(std::max(pair.size, 0LL)) + FileSlack;
      // The copy as its drive stored it: renamed where another file held
      // its name in either letter case.
      const Dos::CopyOutcome& outcome = dos_.LastCopy();
      Pair stored = pair;
      if (result == 0) stored.target = pair.target.substr(0, pair.target.rfind('\\') + 1) + outcome.dosName;
      if (result == 0 && outcome.lostLongName) {
        WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + pair.source +
                                      "  Long name kept as " + outcome.dosName);
      } else if (result == 0 && outcome.renamed) {
        WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + pair.source +
                                      "  Name " + outcome.sourceName + " kept as " + outcome.ownName);
      }
      if (result == 0 && IsMove()) {
        FlushTarget();
        if (CopyIsWhole(stored)) {
          if (const std::optional<FileIdentity> copy = IdentityOf(stored.target)) movedCopies_.push_back(*copy);
          // A source that cannot be deleted simply stays.
          Trapped(state_, [&] { return dos_.DeleteFile(WithTerminator(pair.source)); });
        } else {
          result = -1;
          cause = "Copy not whole, source kept";
        }
      }
    }
    // The DOS table's line tells the result alone; a cause known is told
    // in its place.
    if (result != 0) {
      const std::string told = cause && !state_.DosLimits ? std::string(cause) : "Error code" + NumberText(result);
      WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + pair.source + "  " + told);
    }
  }

  void AskForNextDiskette() {
    AnswerEsc();
    // The user may take the medium out as soon as the prompt shows.
    FlushTarget();
    AttentionBeep(state_);
    const int full = state_.Command.DisketteNumber;
    const std::string prompt =
        "Diskette" + NumberText(full) + "is full. Insert diskette" + NumberText(full + 1) + " or [Q]uit.";
    ++state_.Command.DisketteNumber;
    const char key = [&] {
      DisketteKeyScope answer(state_.Console, Console::DisketteKeys::Pass);
      return AskOneKey(state_, prompt);
    }();
    // Esc is the way out everywhere else, so here too.
    if (key == 'Q' || key == 'q' || key == Key::Esc) Quit();

    const char letter = state_.Command.Transfer.TargetLetter;
    if (Drive* drive = dos_.Drives().Find(letter)) Trapped(state_, [&] { drive->NextMedium(); });
    MakeTargetDirectory();
  }

  // Every level of the target directory that the fresh diskette lacks, the
  // outer ones first (A:\X, then A:\X\Y). A directory that cannot be made
  // shows in the failed copies that follow.
  void MakeTargetDirectory() {
    const std::string& path = state_.Command.Transfer.TargetPath;
    constexpr std::size_t RootLength = 3;  // "A:\"
    for (std::size_t end = path.find('\\', RootLength);; end = path.find('\\', end + 1)) {
      const std::string level = path.substr(0, end);
      int exists = 0;
      if (level.size() > RootLength && level.back() != '\\') {
        Trapped(state_, [&] { dos_.DirectoryExists(WithTerminator(level), exists); });
        int made = 0;
        if (exists != -1) Trapped(state_, [&] { MakeDirectory(dos_, level, made); });
      }
      if (end == std::string::npos) break;
    }
  }

  // An early end keeps what was written.
  [[noreturn]] void Quit() {
    FlushTarget();
    CloseErrorLog(state_);
    throw CommandAbandoned{};
  }

  // The user's stop ends the run as its end does, with the log saying why.
  [[noreturn]] void Stop() {
    WriteErrorLogLine(state_, StoppedText);
    Finish();
    throw CommandAbandoned{};
  }

  void Finish() {
    FlushTarget();
    CloseErrorLog(state_);
    ShowFinalReport(state_);
    DropRunKeys();
  }


  ProgramState& state_;
  Dos& dos_;
  std::string targetPath_;
  std::vector<FileIdentity> movedCopies_;
  TransferProgress progress_;
  std::uint64_t nextLook_ = LookEvery;
  std::uint64_t fileSize_ = 0;  // of the file in hand, as the table gives it
  bool lookedAtEnd_ = false;
  bool stopping_ = false;
  // The target's figures last read, what may have gone since, how often
  // they served.
  std::optional<SpaceFigures> space_;
  std::uint64_t spaceTaken_ = 0;
  int spaceUses_ = 0;
};

}  // namespace

void TransferFiles(ProgramState& state) {
  Engine engine(state);
  try {
    engine.Run();
  } catch (const CommandAbandoned&) {
    engine.DropRunKeys();
    throw;
  }
}
