#include "transfer/TransferProgress.h"

#include <algorithm>
#include <cstdio>

#include "console/ScreenPrimitives.h"
#include "console/Pause.h"
#include "drive/StopRequest.h"
#include "shell/ProgramState.h"
#include "shell/NumberText.h"
#include "shell/StatusLine.h"
#include "transfer/TransferRun.h"

void TransferProgress::Begin(std::string text, std::string diskette, std::uint64_t size) {
  text_ = std::move(text);
  diskette_ = std::move(diskette);
  size_ = size;
  copied_ = 0;
  figure_.clear();
  Show();
  // The run's first line goes out at once, so that even a run shorter than
  // the present interval is seen to begin.
  if (!begun_) state_.Console.device.Present(state_.Console.screen);
  begun_ = true;
  changedAt_ = state_.Console.device.TimeOfDay();
}

void TransferProgress::Show() {
  Console& console = state_.Console;
  ShowStatus(state_, text_);
  if (!diskette_.empty()) {
    GotoRowCol(console, StatusRow, DisketteColumn);
    PrintText(console, diskette_);
  }
  if (!figure_.empty()) DrawFigure();
  // A check point shows it, at most every PresentInterval like all long
  // work: a file each few microseconds must not cost a frame each.
  CheckStop();
}

void TransferProgress::Copied(std::uint64_t copied) {
  copied_ = copied;
  if (run_ != nullptr) run_->Copied(copied);
  if (!FigureFits()) return;
  const double now = state_.Console.device.TimeOfDay();
  // A tick is 55 ms, so this is two ticks: never more often than 100 ms.
  if (ConsoleDevice::SecondsSince(changedAt_, now) + 1e-9 < Interval) return;
  const std::string figure = Figure();
  if (figure == figure_) return;
  figure_ = figure;
  changedAt_ = now;
  DrawFigure();
  CheckStop();
}

void TransferProgress::DrawFigure() {
  Console& console = state_.Console;
  // The cursor stays where the line's texts left it.
  const int row = console.screen.cursorRow, column = console.screen.cursorCol;
  PrintAt(console, StatusRow, FigureColumn, 14, 4, figure_);
  GotoRowCol(console, row, column);
}

bool TransferProgress::FigureFits() const {
  std::size_t end = StatusColumn + text_.size();
  if (!diskette_.empty()) end = std::max<std::size_t>(end, DisketteColumn + diskette_.size());
  return end <= static_cast<std::size_t>(FigureColumn);  // one past the texts' last column
}

std::string TransferProgress::Figure() const {
  const std::uint64_t percent = size_ == 0 ? 100 : std::min<std::uint64_t>(100, copied_ * 100 / size_);
  char text[8];
  std::snprintf(text, sizeof text, "%3u%%", static_cast<unsigned>(percent));
  return text;
}

void ShowFileInHand(ProgramState& state, TransferRun& run, TransferProgress& progress, const std::string& source,
                    const std::string& target, long long size) {
  constexpr int TargetRow = 19, SourceRow = 21, LineColumn = 16, LineWidth = 59;
  Console& console = state.Console;
  const std::string blanks(LineWidth, ' ');
  PrintAt(console, SourceRow, LineColumn, 11, 0, blanks);
  PrintAt(console, TargetRow, LineColumn, 11, 0, blanks);
  // A long host path would run over the frame.
  PrintAt(console, SourceRow, LineColumn, 11, 0, source.substr(0, LineWidth));
  PrintAt(console, TargetRow, LineColumn, 15, 0, target.substr(0, LineWidth));
  const std::string line = std::string(run.Transfer.TransferMode == TransferKind::Move ? "Move" : "Copy") +
                           " in progress.  File" + NumberText(run.AttemptCount) + "of" +
                           NumberText(state.Command.NonDirectoryCount);
  std::string diskette;
  if (run.Transfer.DisketteTarget) {
    diskette = "to diskette #" + NumberText(run.DisketteNumber);
  } else if (run.SourceSet) {
    diskette = "from diskette #" + NumberText(run.SourceDiskette);
  }
  // Drawn before the status line's check point, which then shows both.
  run.Progress.Begun(run, static_cast<std::uint64_t>(std::max(size, 0LL)));
  progress.Follow(run.Progress);
  progress.Begin(line, diskette, static_cast<std::uint64_t>(std::max(size, 0LL)));
}
