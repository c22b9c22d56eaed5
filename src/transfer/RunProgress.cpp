/*
 * Counts the files and bytes of a running copy or move, redraws them as it goes and turns them
 * into one summary at the end. Start has to come first: until it sets state_, Begun, Copied and
 * End return at once. Begun closes the piece before it and opens the next, Copied moves the count
 * within the open piece, and both go through Draw to Lines for the text. End closes the last piece
 * and sets ended_, after which these calls do nothing.
 */
#include "transfer/RunProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/ScreenPrimitives.h"
#include "drive/DeviceError.h"
#include "shell/NumberText.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"
#include "transfer/DisketteEstimate.h"
#include "transfer/ErrorLog.h"
#include "transfer/TransferRun.h"

static_assert(RunProgress::FirstRow == MenuNoteRow && RunProgress::Column == MenuNoteColumn,
              "the summary stands where the progress stood");
// The block fills these bounds exactly: 15 + 3 - 1 = 17 and 22 + 52 = 74.
static_assert(RunProgress::FirstRow + RunProgress::Rows - 1 <= 17 && RunProgress::Column + RunProgress::Width <= 74,
              "inside the work area, one green column short of its edge");

namespace {

// "1 file", "2 files", "1,024 bytes".
std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return GroupedNumber(static_cast<long long>(count)) + " " + (count == 1 ? one : many);
}

}  // namespace

double RunProgress::Since(double from, double to) const { return ConsoleDevice::SecondsSince(from, to); }

void RunProgress::Start(ProgramState& state, const TransferRun& run) {
  state_ = &state;
  run_ = &run;
  startedAt_ = lastActive_ = state.Console.device.TimeOfDay();
  // A negative count becomes 0 before the cast, which would turn it into a huge unsigned total.
  totalFiles_ = static_cast<std::uint64_t>(std::max(state.Command.NonDirectoryCount, 0));
  totalBytes_ = static_cast<std::uint64_t>(std::max<std::int64_t>(state.Command.TotalBytes, 0));
  sourceDiskette_ = run.SourceDiskette;
}

void RunProgress::Begun(const TransferRun& run, std::uint64_t size) {
  if (state_ == nullptr || ended_) return;
  ProgramState& state = *state_;
  const double now = state.Console.device.TimeOfDay();
  // An unchanged counter means a further part of the same file, so its pieces are judged together.
  bool newFile = run.AttemptCount != attempts_;
  // The next source diskette's table: its files come on top; the change
  // is no part of the rate.
  if (run.SourceSet && run.SourceDiskette != sourceDiskette_) {
    changeSeconds_ += Since(lastActive_, now);
    sourceDiskette_ = run.SourceDiskette;
    totalFiles_ += static_cast<std::uint64_t>(std::max(state.Command.NonDirectoryCount, 0));
    totalBytes_ += static_cast<std::uint64_t>(std::max<std::int64_t>(state.Command.TotalBytes, 0));
    // The counter alone could match the last one by chance, as NextSourceDiskette sets it back to
    // 0.
    newFile = true;
  }
  // Runs before pieceSize_ and copied_ are overwritten below, and before EndFile, which reads the
  // fileWhole_ that EndPiece brings up to date.
  EndPiece();
  if (newFile) EndFile();
  if (run.Transfer.DisketteTarget) {
    if (diskette_ == 0) {
      firstDiskette_ = diskette_ = run.DisketteNumber;
      if (Drive* drive = state.Dos.Drives().Find(run.Transfer.TargetLetter)) {
        try {
          disketteBytes_ = drive->Space().totalBytes;
        } catch (const DeviceError&) {
          // Without its size no diskettes are foreseen; the engine meets the error itself.
        }
      }
    } else if (run.DisketteNumber > diskette_) {
      // From the last block written before the prompt to this file.
      lastChange_ = Since(lastActive_, now);
      changeSeconds_ += lastChange_;
      ++changes_;
      diskette_ = run.DisketteNumber;
    }
  }
  inHand_ = true;
  pieceSize_ = size;
  copied_ = 0;
  attempts_ = run.AttemptCount;
  lastActive_ = now;
  Draw(run, now);
}

void RunProgress::EndPiece() {
  if (!inHand_) return;
  // An empty piece is whole at once, since 0 >= 0. A piece cut short adds no bytes and keeps its
  // file from being counted.
  const bool whole = copied_ >= pieceSize_;
  if (whole) bytesDone_ += pieceSize_;
  fileWhole_ = fileWhole_ && whole;
}

void RunProgress::EndFile() {
  // Nothing is in hand at the first Begun, so no file is counted then.
  if (inHand_ && fileWhole_) ++filesDone_;
  fileWhole_ = true;
}

void RunProgress::Copied(std::uint64_t copied) {
  if (state_ == nullptr || ended_ || !inHand_) return;
  copied_ = std::min(copied, pieceSize_);
  lastActive_ = state_->Console.device.TimeOfDay();
  Draw(*run_, lastActive_);
}

void RunProgress::Draw(const TransferRun& run, double now) {
  // The 1e-9 lets a gap that rounding leaves just under 0.1 s pass as a full interval.
  if (drawn_ && Since(drawnAt_, now) + 1e-9 < Interval) return;
  drawn_ = true;
  drawnAt_ = now;
  const std::vector<std::string> lines = Lines(run, now);
  const int attribute = MakeAttribute(0, 2);
  for (int i = 0; i < Rows; ++i) {
    std::string text = i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(i)] : std::string();
    // Padding to the full width wipes what a longer earlier text left behind.
    text.resize(Width, ' ');
    WriteDirect(state_->Console, text, FirstRow + i, Column, attribute);
  }
}

// The cap also keeps totalBytes_ - BytesShown() in Lines from wrapping below zero.
std::uint64_t RunProgress::BytesShown() const { return std::min(totalBytes_, bytesDone_ + copied_); }

// With first diskette 1 and an estimate of 3 this gives 1 + 3 - 1 = 3; on diskette 4 it gives 4,
// so no change is left to come.
int RunProgress::LastDisketteExpected() const {
  if (disketteBytes_ == 0) return diskette_;
  const int count = DisketteCount(static_cast<std::int64_t>(totalBytes_), static_cast<std::int64_t>(disketteBytes_));
  return std::max(diskette_, firstDiskette_ + count - 1);
}

std::vector<std::string> RunProgress::Lines(const TransferRun& run, double now) const {
  std::string files = "Files " + GroupedNumber(static_cast<long long>(std::min(filesDone_, totalFiles_))) + " of " +
                      GroupedNumber(static_cast<long long>(totalFiles_));
  if (diskette_ != 0) {
    files += ", diskette " + GroupedNumber(diskette_);
    if (run.Transfer.EstimateWanted && disketteBytes_ != 0) files += " of about " + GroupedNumber(LastDisketteExpected());
  }
  std::vector<std::string> lines{
      files, "Bytes " + GroupedNumber(static_cast<long long>(BytesShown())) + " of " +
                 GroupedNumber(static_cast<long long>(totalBytes_))};
  // A rate over less than the interval tells little.
  const double working = Since(startedAt_, now) - changeSeconds_;
  const std::uint64_t moved = bytesDone_ + copied_;
  if (working + 1e-9 >= Interval && moved > 0) {
    const double rate = static_cast<double>(moved) / working;
    // For example, 300,000 of 900,000 bytes in 50 s, 20 s of them one change, is 300,000 / 30 =
    // 10,000 a second and 60 s left. Two more diskettes expected add 2 * 20 s, so the row says
    // "1:40 left".
    double left = static_cast<double>(totalBytes_ - BytesShown()) / rate;
    if (changes_ > 0) left += (LastDisketteExpected() - diskette_) * lastChange_;
    lines.push_back(GroupedNumber(std::llround(rate)) + " bytes a second, " + Duration(left) + " left");
  }
  for (std::string& line : lines) line.resize(std::min<std::size_t>(line.size(), Width));
  return lines;
}

std::string RunProgress::Summary(const TransferRun& run, double now) const {
  // A file written again (after a failed read-back) is still one file.
  const std::uint64_t files = std::min(filesDone_, totalFiles_), bytes = std::min(bytesDone_, totalBytes_);
  std::string text = Counted(files, "file", "files") + ", " + Counted(bytes, "byte", "bytes") + ", ";
  if (run.Transfer.DisketteTarget && diskette_ != 0)
    text += Counted(static_cast<std::uint64_t>(diskette_ - firstDiskette_ + 1), "diskette", "diskettes") + ", ";
  const int errors = state_->Command.ErrorLines;
  return text + Duration(Since(startedAt_, now)) + ", " +
         (errors == 0 ? std::string("no errors") : Counted(static_cast<std::uint64_t>(errors), "error", "errors"));
}

std::vector<std::string> RunProgress::Wrapped(const std::string& line) {
  if (line.size() <= Width) return {line};
  // At the last comma that leaves the first row within the width.
  const std::size_t comma = line.rfind(", ", Width - 1);
  // The comma stays on the first row and the blank after it is dropped; at index 51, the furthest
  // allowed, the row is 52 wide. Without a comma the line is cut at 52.
  std::string first = comma == std::string::npos ? line.substr(0, Width) : line.substr(0, comma + 1);
  std::string rest = line.substr(comma == std::string::npos ? Width : comma + 2);
  rest.resize(std::min<std::size_t>(rest.size(), Width));
  return {first, rest};
}

std::string RunProgress::Duration(double seconds) {
  // Rounding comes before the choice of form, so 3599.6 gives "1:00:00"; 75.4 gives "1:15" and a
  // negative time "0:00".
  const long long whole = std::max(0LL, std::llround(seconds));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

void RunProgress::End(const TransferRun& run) {
  if (state_ == nullptr || ended_) return;
  ProgramState& state = *state_;
  const double now = state.Console.device.TimeOfDay();
  // The file in hand counts where it was written whole (not one a stop gave up).
  EndPiece();
  EndFile();
  inHand_ = false;
  copied_ = 0;
  // Summary leaves out copied_, so the last piece must have been closed by now.
  const std::string summary = Summary(run, now);
  ended_ = true;
  state.MenuNote = Wrapped(summary);
  const std::string blanks(Width, ' ');
  // The note fills two rows at most, so the three of the progress are blanked before it is shown.
  for (int i = 0; i < Rows; ++i) WriteDirect(state.Console, blanks, FirstRow + i, Column, MakeAttribute(0, 2));
  ShowMenuNote(state);
  WriteLogLine(state, summary);
}
