#pragma once
#include <cstdint>
#include <string>

struct ProgramState;
struct TransferRun;
class RunProgress;

// The status line while one file is transferred: the progress line's texts
// as the engine gives them and, right-aligned in columns 71 to 74, how far
// the file has got in per cent. The figure changes at most every 100 ms on
// the console's clock, so a file done sooner never shows one, and it is left
// out while the line's own texts reach column 71 (diskette 10 onwards). The
// line reaches the terminal through the check points, as all long work's
// screen does, and at once when the program next waits.
class TransferProgress {
 public:
  static constexpr int DisketteColumn = 55;
  static constexpr int FigureColumn = 71, FigureWidth = 4;
  static constexpr double Interval = 0.1;  // seconds

  explicit TransferProgress(ProgramState& state) : state_(state) {}

  // A new file of size bytes: the text at the start of the status line and,
  // unless empty, the diskette text at column 55; no figure yet.
  void Begin(std::string text, std::string diskette, std::uint64_t size);
  // Bytes of the file written so far.
  void Copied(std::uint64_t copied);
  // The line and its figure again, after a question took the status line.
  void Show();
  // The run's progress hears of every block too.
  void Follow(RunProgress& run) { run_ = &run; }

 private:
  void DrawFigure();
  bool FigureFits() const;
  std::string Figure() const;

  ProgramState& state_;
  RunProgress* run_ = nullptr;
  std::string text_, diskette_;
  std::uint64_t size_ = 0, copied_ = 0;
  std::string figure_;  // as shown; empty for none
  double changedAt_ = 0;
  bool begun_ = false;  // the run's first file has been shown
};

// The file a run begins: its source and target on their lines, the status
// line's progress line for it (which diskette it goes onto or comes from,
// where that changes) and the run's progress.
void ShowFileInHand(ProgramState& state, TransferRun& run, TransferProgress& progress, const std::string& source,
                    const std::string& target, long long size);
