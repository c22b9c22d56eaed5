#include "transfer/TransferEngine.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "console/KeyCode.h"
#include "console/KeyReader.h"
#include "console/ScreenPrimitives.h"
#include "drive/DosName.h"
#include "console/Pause.h"
#include "shell/CommandAbandoned.h"
#include "shell/ErrorTrap.h"
#include "shell/NumberText.h"
#include "shell/ProgramState.h"
#include "selection/DirectoryScan.h"
#include "selection/FileEnumeration.h"
#include "shell/StatusLine.h"
#include "transfer/DisketteQuestion.h"
#include "transfer/ErrorLog.h"
#include "transfer/FilePlacement.h"
#include "transfer/TransferProgress.h"
#include "transfer/RunCatalogue.h"
#include "transfer/SetRestore.h"
#include "transfer/SourceSet.h"
#include "transfer/TargetMedium.h"
#include "transfer/TargetTree.h"
#include "transfer/TransferResume.h"
#include "transfer/TransferRun.h"
#include "transfer/VerifyWritten.h"

namespace {

// Typed keys and the clock are looked at every 16 KiB a copy writes: often
// enough for a figure every 100 ms and an answer to Esc on a slow medium,
// seldom enough to cost nothing on a fast one.
constexpr std::uint64_t LookEvery = 16 * 1024;

const char* const StoppedText = "Stopped by the user.";
const char* const DirectoryFullText = "Target directory is full.";
const char* const TreeDirectoryText = "Directory could not be made on the target";

class Engine {
 public:
  Engine(ProgramState& state, TransferRun& run) : state_(state), run_(run), dos_(state.Dos), progress_(state) {}

  // Keys typed while the run worked were meant for it (an Esc that came when
  // nothing was left to stop among them): at the menu they would choose a
  // command, or end the program.
  void DropRunKeys() { DropTypedKeys(state_.Console); }

  void Run() {
    targetPath_ = run_.Transfer.TargetPath;
    if (targetPath_.empty() || targetPath_.back() != '\\') targetPath_ += '\\';
    tree_.emplace(state_, targetPath_);
    medium_.emplace(state_, run_.Transfer);
    place_.emplace(state_, run_, *tree_, *medium_, targetPath_);
    restore_.emplace(state_);
    run_.DisketteNumber = 1;
    // A set of images counts on from the diskette in the drive.
    if (run_.Transfer.DisketteTarget)
      if (const Drive* drive = dos_.Drives().Find(run_.Transfer.TargetLetter))
        run_.DisketteNumber = drive->MediumNumber();
    run_.AttemptCount = 0;
    run_.Catalogued = run_.Transfer.DisketteTarget && state_.Catalogues && !state_.DosLimits;
    run_.Verified = !state_.DosLimits && state_.Verify.value_or(run_.Transfer.DisketteTarget);
    run_.Split = run_.Transfer.DisketteTarget && state_.SplitFiles && !state_.DosLimits;
    if (run_.Catalogued) BeginCatalogue(run_, state_.Console.device.Now());
    if (TakeUpStoppedBackup(state_, run_)) tree_->MakeTargetDirectory(run_.Transfer.TargetPath);
    // The transfer decides when the diskette changes: the diskette keys are
    // held back to its end, except at its prompt for the next diskette,
    // where they are an answer like any other key.
    DisketteKeyScope held(state_.Console, Console::DisketteKeys::Defer);

    const std::vector<std::string>& typed = run_.Patterns;
    std::vector<bool> found(typed.size(), false);
    if (run_.SourceSet) {
      restore_->ReadCatalogue(state_.Command.CurrentDrive[0]);
      restore_->ReadWholeSet(state_.Command.CurrentDrive[0], state_.Command.BranchList);
    }
    do {
      for (std::size_t i = 0; i < typed.size(); ++i) found[i] = found[i] || state_.Command.PatternList[i].starts_with(FoundMark);
      TransferTable();
      MakeBranchDirectories();
      if (run_.SourceSet) {
        AnswerEsc();
        FlushTarget();
      }
    } while (NextSourceDiskette(state_, run_, *restore_));
    if (run_.SourceSet) {
      for (const std::string& path : restore_->Unfinished())
        WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + path +
                                      "  Parts missing: the file was not written");
      for (std::size_t i = 0; i < typed.size(); ++i) state_.Command.PatternList[i] = found[i] ? std::string(1, FoundMark) : typed[i];
      ReportUnlocatedPatterns(state_);
    }
    Finish();
  }

 private:
  // Every file of the table, largest first, first fit; those whose copies
  // on the last diskette fail their read-back go again.
  void TransferTable() {
    int p = 0;
    do PlaceRows(p);
    while (ReadBackAtTheEnd(p));
  }

  // The rows from p on, p left past the last.
  void PlaceRows(int& p) {
    auto& table = state_.Command.FileTable;
    const int count = static_cast<int>(table.size());
    for (; p < count;) {
      FileRow& row = table[static_cast<std::size_t>(p)];
      if (!ToDo(row)) {
        ++p;
        continue;
      }
      Pair pair = place_->PairOf(static_cast<std::size_t>(p));
      if (run_.SourceSet) {
        if (const CatalogueRow* entry = restore_->RowOf(pair.source, static_cast<std::uint64_t>(std::max(row.Size, std::int64_t{0})))) {
          if (entry->Parts > 1) {
            JoinPart(pair, *entry);
            ++p;
            continue;
          }
          pair.range.expected = entry->Sha256;
          // Stored under another name beside one equal in letter case: its own comes back.
          if (!entry->Stored.empty()) pair.range.ownName = entry->Path.substr(entry->Path.rfind('\\') + 1);
        }
      }
      // The file's steps look at what others changed on the drives once;
      // never across a question, where the user may change a medium.
      std::optional<Dos::Steps> steps(std::in_place, dos_);
      // The target's figures, read once for both questions about this file
      // and again only after a file in the way is deleted.
      std::optional<SpaceFigures> space = medium_->Space(row.Size);
      if (space && run_.Split && place_->RoomNeeded(pair) > static_cast<long long>(space->totalBytes)) {
        steps.reset();
        SplitFile(p);
        ++p;
        continue;
      }
      if (space && FilePlacement::TooLargeForTarget(row, *space)) {
        WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + pair.source +
                                      "  File too large for the target drive");
        row.Done = true;
        ++p;
        continue;
      }
      if (pair.placed && TargetThere(pair)) {
        // The file in the way may be the source itself (one directory under
        // two letters) or a copy this Move has just made: neither may go.
        if (const char* refusal = Refused(pair)) {
          Transfer(pair, refusal);
          ++p;
          continue;
        }
        if (OlderCopyGone(pair)) space = medium_->Space(row.Size, true);
      }
      const bool directoryFull = run_.Transfer.DisketteTarget && place_->TargetDirectoryFull(&pair);
      const long long free = space ? static_cast<long long>(space->freeBytes) : -1;
      if (!directoryFull && place_->Fits(pair, free)) {
        Transfer(pair, nullptr);
        ++p;
        continue;
      }
      // A full folder of a branch leaves room in the others for the files
      // after; the target directory full leaves none.
      if (const std::optional<int> q = directoryFull && pair.kept.empty() ? std::nullopt : place_->FirstFit(p, free)) {
        const Pair other = place_->PairOf(static_cast<std::size_t>(*q));
        Transfer(other, Refused(other));
        continue;  // position p again
      }
      if (!run_.Transfer.DisketteTarget) {
        ShowMessage(state_, "Target drive is full.", 3);
        Quit();
      }
      steps.reset();
      AskForNextDiskette();
      // Copies that failed their read-back go first onto the fresh one.
      if (Rewound(p)) continue;
      // Nothing else fits anywhere: this one goes onto the fresh diskette
      // without another space test (a diskette put back unchanged may hold
      // what this run wrote). Its directories are those of that diskette.
      // An older copy there goes first: a copy keeps what it replaces until written.
      const Pair fresh = place_->PairOf(static_cast<std::size_t>(p));
      const char* refusal = Refused(fresh);
      if (!refusal && fresh.placed && TargetThere(fresh)) OlderCopyGone(fresh);
      Transfer(fresh, refusal);
      ++p;
    }
  }

  // The last diskette's copies read back: true when some are to be written
  // again (onto the next diskette), p at the first of them.
  bool ReadBackAtTheEnd(int& p) {
    if (!run_.Verified) return false;
    Requeue(VerifyWritten(state_, run_, [this] { return VerifyStopAsked(); }));
    if (stopping_) Stop();
    if (!rewind_) return false;
    if (run_.Transfer.DisketteTarget) AskForNextDiskette();
    return Rewound(p);
  }

  // A file larger than an empty diskette: in parts, each filling what the
  // diskette in the drive has left, under the file's name and folder. The
  // catalogue's rows of it learn the number of parts and the whole sum once
  // the last is written; a Move's source goes only after that one is durable
  // (and read back). A part that fails leaves the file to be written again.
  void SplitFile(int p) {
    Sha256 whole;
    std::vector<std::size_t> rows;  // its catalogue rows
    const std::uint64_t size = static_cast<std::uint64_t>(std::max(place_->PairOf(static_cast<std::size_t>(p)).size, 0LL));
    std::uint64_t offset = 0;
    int part = 0;
    while (offset < size) {
      Pair piece = place_->PairOf(static_cast<std::size_t>(p));
      const std::optional<SpaceFigures> space = medium_->Space(0, true);
      piece.size = 0;
      const long long overhead = place_->RoomNeeded(piece);
      const std::uint64_t cluster = medium_->ClusterBytes();
      const long long room = space ? static_cast<long long>(space->freeBytes) - overhead : 0;
      if (room < static_cast<long long>(cluster)) {
        AskForNextDiskette();
        if (stopping_) Stop();
        continue;
      }
      piece.range.offset = offset;
      piece.range.length = std::min<std::uint64_t>(size - offset, static_cast<std::uint64_t>(room) / cluster * cluster);
      piece.range.whole = &whole;
      piece.size = static_cast<long long>(piece.range.length);
      piece.part = ++part;
      const std::size_t before = run_.Catalogue.Rows.size();
      if (!Transfer(piece, Refused(piece))) return;
      if (run_.Catalogued && run_.Catalogue.Rows.size() > before) {
        rows.push_back(before);
        // Until the last part the count says only that more follow: a
        // restore reading this diskette's catalogue knows the file goes on.
        if (offset + piece.range.length < size) run_.Catalogue.Rows[before].Parts = part + 1;
      }
      offset += piece.range.length;
      if (offset >= size) break;
      AskForNextDiskette();
      // A part that failed its read-back: the file goes again, whole.
      if (rewind_ && *rewind_ <= static_cast<std::size_t>(p)) return;
    }
    const std::string sum = whole.FinalHex();
    for (const std::size_t row : rows) {
      run_.Catalogue.Rows[row].Parts = part;
      run_.Catalogue.Rows[row].WholeSha256 = sum;
    }
    RecountCatalogue(run_);
    if (!IsMove()) return;
    if (run_.Verified && !run_.Written.empty()) {
      run_.Written.back().deleteSource = true;
    } else {
      FlushTarget();
      Trapped(state_, [&] { return dos_.DeleteFile(WithTerminator(place_->PairOf(static_cast<std::size_t>(p)).source)); });
    }
  }

  // A part of a file off a set, added to the file it makes whole.
  void JoinPart(Pair pair, const CatalogueRow& entry) {
    AnswerEsc();
    state_.Command.FileTable[pair.row].Done = true;
    ++run_.AttemptCount;
    const char* cause = nullptr;
    if (!pair.placed) {
      const std::optional<std::string> directory = tree_->Make(pair.base, pair.kept);
      if (directory) pair.target = *directory + pair.target.substr(pair.target.rfind('\\') + 1);
      cause = directory ? nullptr : TreeDirectoryText;
    }
    ShowProgress(pair);
    if (!cause) {
      nextLook_ = LookEvery;
      fileSize_ = entry.Size;
      lookedAtEnd_ = false;
      cause = restore_->TakePart(entry, pair.source, pair.target, [this](std::uint64_t copied) { return Copied(copied); });
      if (stopping_) Stop();
    }
    if (cause)
      WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + pair.source + "  " + cause);
  }

  // The rows to write again: the table is gone through afresh from the
  // first of them. Onto a fixed disk a file goes again once.
  void Requeue(const std::vector<std::size_t>& rows) {
    for (const std::size_t row : rows) {
      if (!run_.Transfer.DisketteTarget && !retried_.insert(row).second) continue;
      state_.Command.FileTable[row].Done = false;
      rewind_ = std::min(rewind_.value_or(row), row);
    }
  }
  bool Rewound(int& p) {
    if (!rewind_) return false;
    p = std::min(p, static_cast<int>(*rewind_));
    rewind_.reset();
    return true;
  }
  // Esc during a read-back asks as during a copy.
  bool VerifyStopAsked() {
    if (EscTyped() && StopConfirmed()) stopping_ = true;
    return stopping_;
  }

 private:
  // The directories of a branch that no file of the run needed stand on the
  // last medium, as empty as they are on the source.
  void MakeBranchDirectories() {
    for (const FileRow& row : state_.Command.FileTable) {
      if (!row.Directory || row.KeptFrom == 0 || row.KeptFrom >= row.Name.size()) continue;
      const std::string kept = row.Name.substr(row.KeptFrom) + '\\';
      if (tree_->MadeInRun(kept)) continue;
      AnswerEsc();
      if (!tree_->Make(row.Name.substr(0, row.KeptFrom), kept))
        WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + row.Name + "  " +
                                      TreeDirectoryText);
    }
  }

  std::optional<FileIdentity> IdentityOf(const std::string& path) {
    return Trapped(state_, [&] { return dos_.Identity(path); });
  }

  // Why writing the target would destroy the source, the open error log,
  // or the only copy of a file this Move has already deleted; null when it
  // would not.
  const char* Refused(const Pair& pair) {
    // Until its folders stand on this medium the target has no path there
    // (the source's DOS names may name other folders of the target): it is
    // looked at once they are made.
    if (!pair.placed) return nullptr;
    const std::optional<FileIdentity> target = IdentityOf(pair.target);
    if (!target) return nullptr;
    if (target == IdentityOf(pair.source)) return "Target is the source file";
    if (state_.Command.ErrorLog && target == state_.Command.ErrorLog->Identity()) return "Target is the open error log";
    if (std::find(movedCopies_.begin(), movedCopies_.end(), *target) != movedCopies_.end())
      return "Target is a file this Move made";
    return nullptr;
  }

  bool TargetThere(const Pair& pair) {
    return Trapped(state_, [&] { return dos_.FileExists(WithTerminator(pair.target)); }) == FileResult::Done;
  }

  // An older copy of the file in the target's place (one is there) goes
  // before it is written. A file that only shares the DOS name (another long name with
  // the same alias) is no older copy of this one: it stays, and the copy
  // takes its own name beside it. True when one went.
  bool OlderCopyGone(const Pair& pair) {
    if (!SameOwnName(pair)) return false;
    Trapped(state_, [&] { return dos_.DeleteFile(WithTerminator(pair.target)); });
    return true;
  }

  // Names compare as DOS compares them, in either letter case. A target
  // known by its DOS name alone is that name's file, as on DOS.
  bool SameOwnName(const Pair& pair) {
    const std::string target = UpperAscii(Trapped(state_, [&] { return dos_.OwnName(pair.target); }));
    if (target == UpperAscii(TargetName(pair))) return true;
    return UpperAscii(Trapped(state_, [&] { return dos_.OwnName(pair.source); })) == target;
  }

  // A fixed disk's full directory ends the run as a full disk does, said
  // once: every file after would fail alike.
  [[noreturn]] void DirectoryFullStop() {
    WriteErrorLogLine(state_, DirectoryFullText);
    ShowMessage(state_, DirectoryFullText, 3);
    Quit();
  }

  bool IsMove() const { return run_.Transfer.TransferMode == TransferKind::Move; }

  void ShowProgress(const Pair& pair) { ShowFileInHand(state_, run_, progress_, pair.source, pair.target, pair.size); }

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

  // Once per diskette and run: the state it was left in.
  void StoreCatalogue(CatalogueState how, bool onDiskette = true) {
    if (!run_.Catalogued || catalogueStored_) return;
    if (how != CatalogueState::Continues) catalogueStored_ = true;
    if (!WriteCatalogue(state_, run_, how, place_->MediumBytes(), onDiskette) && onDiskette)
      WriteErrorLogLine(state_, "Catalogue not stored on diskette" + NumberText(run_.DisketteNumber));
  }

  // Makes everything written so far durable on the target's medium.
  void FlushTarget() { medium_->Flush(); }

  // The copy is whole when the target, flushed to its medium, is as long as
  // the source; only then may a Move give up the source.
  bool CopyIsWhole(const Pair& pair) {
    DirEntry source, target;
    const std::string sourcePath = WithTerminator(pair.source), targetPath = WithTerminator(pair.target);
    if (Trapped(state_, [&] { return dos_.FindFirstEntry(target, targetPath, 0); }) != FileResult::Done) return false;
    if (Trapped(state_, [&] { return dos_.FindFirstEntry(source, sourcePath, 0); }) != FileResult::Done) return false;
    return source.Size == target.Size;
  }

  // The DOS name the target file was stored under.
  static std::string TargetName(const Pair& pair) {
    return WithoutTrailingBlanks(pair.target.substr(pair.target.rfind('\\') + 1));
  }

  // refusal: why the target may not be written, null when it may.
  // True when the copy was written.
  bool Transfer(Pair pair, const char* refusal) {
    AnswerEsc();
    state_.Command.FileTable[pair.row].Done = true;
    if (pair.part <= 1) ++run_.AttemptCount;
    if (!pair.placed && !refusal) {
      const std::optional<std::string> directory = tree_->Make(pair.base, pair.kept);
      if (!directory) {
        ShowProgress(pair);
        WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + pair.source + "  " +
                                      TreeDirectoryText);
        return false;
      }
      pair.target = *directory + pair.target.substr(pair.target.rfind('\\') + 1);
      pair.placed = true;
      refusal = Refused(pair);
      if (!refusal && TargetThere(pair)) OlderCopyGone(pair);
    }
    ShowProgress(pair);
    FileResult result = FileResult::Failed;
    const char* cause = refusal;
    if (!refusal) {
      result = Trapped(state_, [&] {
        nextLook_ = LookEvery;
        fileSize_ = static_cast<std::uint64_t>(std::max(pair.size, 0LL));
        lookedAtEnd_ = false;
        digest_ = Sha256();
        copied_ = 0;
        return dos_.CopyFile(WithTerminator(pair.source), WithTerminator(pair.target),
                             [this](std::uint64_t copied) {
                               copied_ = copied;
                               return Copied(copied);
                             },
                             run_.Catalogued || run_.Verified || !pair.range.expected.empty() ? &digest_ : nullptr,
                             pair.range);
      });
      if (stopping_) Stop();
      if (result != FileResult::Done && !run_.Transfer.DisketteTarget && place_->TargetDirectoryFull(nullptr))
        DirectoryFullStop();
      if (result != FileResult::Done) cause = CopyFailureText(dos_.LastCopy().failure);
      medium_->Took(pair.size);
      // The copy as its drive stored it: renamed where another file held
      // its name in either letter case.
      const Dos::CopyOutcome& outcome = dos_.LastCopy();
      Pair stored = pair;
      if (result == FileResult::Done) stored.target = pair.target.substr(0, pair.target.rfind('\\') + 1) + outcome.dosName;
      if (result == FileResult::Done && (run_.Catalogued || run_.Verified)) {
        const std::string sum = digest_.FinalHex();
        if (run_.Catalogued)
          AddCatalogueRow(run_, outcome, {copied_, sum, tree_->OwnPath(pair.kept), pair.part, pair.range.offset,
                                          static_cast<std::uint64_t>(std::max(state_.Command.FileTable[pair.row].Size, std::int64_t{0}))});
        if (run_.Verified) {
          WrittenFile written{pair.source, stored.target, sum, pair.row, std::nullopt, pair.part == 0};
          if (run_.Catalogued) written.catalogueRow = run_.Catalogue.Rows.size() - 1;
          run_.Written.push_back(std::move(written));
        }
      }
      if (result == FileResult::Done && outcome.lostLongName) {
        WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + pair.source +
                                      "  Long name kept as " + outcome.dosName);
      } else if (result == FileResult::Done && outcome.renamed) {
        WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + pair.source +
                                      "  Name " + outcome.sourceName + " kept as " + outcome.ownName);
      }
      if (result == FileResult::Done && IsMove() && pair.part == 0) {
        FlushTarget();
        if (CopyIsWhole(stored)) {
          if (const std::optional<FileIdentity> copy = IdentityOf(stored.target)) movedCopies_.push_back(*copy);
          // A source that cannot be deleted simply stays; one whose copy is
          // to be read back goes once it is.
          if (!run_.Verified) Trapped(state_, [&] { return dos_.DeleteFile(WithTerminator(pair.source)); });
        } else {
          result = FileResult::Failed;
          cause = "Copy not whole, source kept";
        }
      }
    }
    // The DOS table's line tells the result alone; a cause known is told
    // in its place.
    if (result != FileResult::Done) {
      const std::string told = cause && !state_.DosLimits ? std::string(cause) : "Error code" + NumberText(static_cast<int>(result));
      WriteErrorLogLine(state_, std::string(IsMove() ? "Error moving " : "Error copying ") + pair.source + "  " + told);
    }
    return result == FileResult::Done;
  }

  void AskForNextDiskette() {
    AnswerEsc();
    if (run_.Verified) {
      Requeue(VerifyWritten(state_, run_, [this] { return VerifyStopAsked(); }));
      if (stopping_) Stop();
    }
    StoreCatalogue(CatalogueState::Continues);
    // The user may take the medium out as soon as the prompt shows.
    FlushTarget();
    const int full = run_.DisketteNumber;
    const std::string prompt =
        "Diskette" + NumberText(full) + "is full. Insert diskette" + NumberText(full + 1) + " or [Q]uit.";
    ++run_.DisketteNumber;
    // The diskette in the drive may be the next one by now: its catalogue
    // is the one written before the question.
    if (!DisketteGoesOn(state_, prompt)) {
      if (run_.Catalogued) StoreCatalogue(CatalogueState::Stopped, false);
      Quit();
    }

    const char letter = run_.Transfer.TargetLetter;
    if (Drive* drive = dos_.Drives().Find(letter)) Trapped(state_, [&] { drive->NextMedium(); });
    tree_->NextMedium();
    medium_->NextMedium();
    ForgetOldCatalogue(state_, run_);
    place_->NextMedium();
    RecountCatalogue(run_);
    tree_->MakeTargetDirectory(run_.Transfer.TargetPath);
  }

  // An early end keeps what was written.
  [[noreturn]] void Quit() {
    StoreCatalogue(CatalogueState::Stopped);
    FlushTarget();
    run_.Progress.End(run_);
    CloseErrorLog(state_);
    throw CommandAbandoned{};
  }

  // The user's stop ends the run as its end does, with the log saying why.
  [[noreturn]] void Stop() {
    WriteErrorLogLine(state_, StoppedText);
    StoreCatalogue(CatalogueState::Stopped);
    Finish();
    throw CommandAbandoned{};
  }

  void Finish() {
    StoreCatalogue(CatalogueState::Complete);
    FlushTarget();
    run_.Progress.End(run_);
    CloseErrorLog(state_);
    ShowFinalReport(state_);
    DropRunKeys();
  }


  ProgramState& state_;
  TransferRun& run_;
  Dos& dos_;
  std::string targetPath_;
  std::vector<FileIdentity> movedCopies_;
  std::optional<TargetTree> tree_;
  Sha256 digest_;                // of the file being copied
  std::uint64_t copied_ = 0;     // its bytes so far
  bool catalogueStored_ = false;  // the run's last catalogue is written
  std::optional<std::size_t> rewind_;      // the first row to write again
  std::unordered_set<std::size_t> retried_;  // rows written again onto a fixed disk
  TransferProgress progress_;
  std::uint64_t nextLook_ = LookEvery;
  std::uint64_t fileSize_ = 0;  // of the file in hand, as the table gives it
  bool lookedAtEnd_ = false;
  bool stopping_ = false;
  std::optional<TargetMedium> medium_;
  std::optional<FilePlacement> place_;
  std::optional<SetRestore> restore_;
};

}  // namespace

void TransferFiles(ProgramState& state, TransferRun& run) {
  Engine engine(state, run);
  run.Progress.Start(state, run);
  try {
    engine.Run();
  } catch (const CommandAbandoned&) {
    run.Progress.End(run);  // given up at the error trap: the log still tells the run
    engine.DropRunKeys();
    throw;
  }
}
