#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ProgramState;
struct TransferRun;

// A Copy or Move as a whole, in rows 15 to 17 of the work area from column
// 22, below all the estimate shows: the files and bytes done of the
// table's, the diskette (of about how many, where the estimate was asked
// for), the rate and the time left. It changes at most every 100 ms on the
// console's clock and reaches the terminal through the check points, as the
// status line does.
//
// The rate leaves out the time the diskette changes took (the read-back,
// the prompt, the user's swap). The time left is the bytes left at that
// rate, and, once one change was seen, the time it took for each change
// still to come: up to the diskette the estimate's rule gives for the
// table's bytes on a medium of the first diskette's size, or none once the
// run has gone past it.
//
// At its end, however it ends, one line tells the run: the files and bytes
// written whole, the diskettes written to (onto diskettes only), the time
// and the lines the log holds of errors. It is the log's last
// line and stands in the work area, with the menu back, until the next key.
// Of a set of source diskettes each diskette's table adds to the totals as
// it is read.
class RunProgress {
 public:
  static constexpr int FirstRow = 15, Rows = 3, Column = 22, Width = 52;
  static constexpr double Interval = 0.1;  // seconds

  // Before the first file: the table's totals, and the clock starts.
  void Start(ProgramState& state, const TransferRun& run);
  // A file, or a part of one, of size bytes is begun: the one before is done.
  void Begun(const TransferRun& run, std::uint64_t size);
  // Bytes of the file in hand written so far.
  void Copied(std::uint64_t copied);
  // The run is over: the summary goes to the log and the work area, and is
  // left for the menu. Only the first call counts.
  void End(const TransferRun& run);

  // The rows as they stand now (rows 15 to 17, blanks left off).
  std::vector<std::string> Lines(const TransferRun& run, double now) const;
  // The summary line; in the work area at a comma onto a second row where
  // it is wider than the rows.
  std::string Summary(const TransferRun& run, double now) const;
  static std::vector<std::string> Wrapped(const std::string& line);
  // Whole seconds as "m:ss", from an hour on as "h:mm:ss".
  static std::string Duration(double seconds);

 private:
  double Since(double from, double to) const;
  // The piece in hand, and the file it is of, are over: they count where
  // written whole.
  void EndPiece();
  void EndFile();
  void Draw(const TransferRun& run, double now);
  std::uint64_t BytesShown() const;
  int LastDisketteExpected() const;

  ProgramState* state_ = nullptr;
  const TransferRun* run_ = nullptr;
  bool ended_ = false;
  double startedAt_ = 0, lastActive_ = 0, drawnAt_ = 0;
  bool drawn_ = false;
  std::uint64_t totalFiles_ = 0, totalBytes_ = 0;
  // Files and bytes written whole, before the piece in hand.
  std::uint64_t filesDone_ = 0, bytesDone_ = 0;
  bool inHand_ = false;
  bool fileWhole_ = true;  // every piece of the file in hand so far
  std::uint64_t pieceSize_ = 0, copied_ = 0;  // of the piece in hand
  int attempts_ = 0;          // the run's file counter at the piece in hand
  int sourceDiskette_ = 0;    // of a set: the one whose table is in hand
  int firstDiskette_ = 0, diskette_ = 0;  // target diskettes written to; 0 for none yet
  std::uint64_t disketteBytes_ = 0;       // the first one's size
  double changeSeconds_ = 0, lastChange_ = 0;
  int changes_ = 0;
};
