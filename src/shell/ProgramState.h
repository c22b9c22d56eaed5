#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/ScreenPrimitives.h"
#include "drive/DirEntry.h"
#include "dos/FileServices.h"

// The characters the status-line field accepts unless a command says
// otherwise: letters, digits, the dot, blank, colon and backslash, and every
// other character DOS allows in a name, so that each name shown (an alias
// such as MEETIN~1.TXT) can be typed.
inline constexpr const char* DefaultAllowedChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890. !@#$%^&*()_:\\~-'`{}";

// The single character an entry of the PatternList becomes once it matched.
inline constexpr char FoundMark = static_cast<char>(251);

enum class TrapEntry { Full, Quiet };

// The stamp of a file as a directory search gives it.
struct RowStamp {
  std::int16_t Year = 0;  // 1980, 2005, ...
  std::int8_t Month = 0, Day = 0, Hour = 0, Minute = 0;
};

// One file the search found. Its columns become texts only where they are
// shown, printed or logged (shell/FileRowText.h).
struct FileRow {
  std::string Name;  // bare 12-character name field, or full path
  std::int64_t Size = 0;
  RowStamp Stamp;
  bool Directory = false;  // shown as "<DIR>" in place of its size
  bool Done = false;       // a transfer has written it out of its turn
  // Of a branch: where in Name the path the target keeps begins (after the
  // branch's parent directory); 0 for every other row.
  std::uint16_t KeptFrom = 0;
};

// How large the tables may grow: the fixed DOS capacities with --dos-limits,
// otherwise caps far above any real tree, the tables growing with the work.
// The SourcePathList needs no limit of its own: it never holds more paths
// than the directory table (the DOS list of 100 never fills).
struct TableLimits {
  int directories;         // the root included
  std::size_t pathLength;  // characters of a directory path; 0: as the host allows
  int fileRows;
  int patterns;
};
inline constexpr TableLimits DosTableLimits{50, 49, 500, 500};
inline constexpr TableLimits GrowingTableLimits{1'000'000, 0, 1'000'000, 1'000'000};

// What one command builds up: replaced by a fresh value at every main-menu
// display, so that nothing of one command reaches the next.
struct CommandState {
  bool SubstitutionMode = false;
  bool LocateMode = false;
  bool NamesOnly = false;
  std::int64_t TotalBytes = 0;  // host files pass 4 GiB: a sum that never wraps
  int NonDirectoryCount = 0;
  std::string ExclusionText;

  // Tables sized to what they hold (the directory table to its 50 texts
  // with DosLimits), within Limits().
  std::vector<std::string> PatternList;
  std::vector<std::string> DirectoryTable;
  bool ScanFailed = false;
  // The search is one of several over the diskettes of a source set: the
  // patterns none of them held are told after the last.
  bool SearchOfASet = false;
  std::array<std::string, 15> ValidDriveList{};
  std::vector<std::string> DriveList;  // at most as many as ValidDriveList
  std::string CurrentDrive;
  // A deque grows without moving what it holds: a large table never needs
  // twice its memory while the search's listing is held too.
  std::deque<FileRow> FileTable;
  std::vector<std::string> SourcePathList;
  // Directories flagged together with every directory below them ("\DOCS\").
  std::vector<std::string> BranchList;

  // The open error log of a Copy or Move; closed on every way out.
  std::unique_ptr<TextFileWriter> ErrorLog;
  // Whether the log has told of anything going wrong, and in how many lines.
  bool ErrorsEncountered = false;
  int ErrorLines = 0;
};

// Where a command's last word stands in the work area when the menu is back.
inline constexpr int MenuNoteRow = 15, MenuNoteColumn = 22;

// Everything program-wide: owned by the shell; its per-command part is
// replaced at every main-menu display.
struct ProgramState {
  ProgramState(::Console& console, ::Dos& dos) : Console(console), Dos(dos) {}
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  ::Console& Console;
  ::Dos& Dos;

  // Shell, for the whole run.
  int StartRow = 1, StartColumn = 1;
  ScreenImage SavedScreen{};
  bool SoundOn = true;
  std::string HomeDrive = "C:";
  std::string AllowedChars = DefaultAllowedChars;
  bool EmptyAllowed = false;
  bool OfferRetry = false;
  TrapEntry ErrorTrapEntry = TrapEntry::Full;
  bool DosLimits = false;
  // A catalogue on every diskette of a Copy or Move, and files larger than
  // a diskette in parts (never with DosLimits).
  bool Catalogues = true;
  bool SplitFiles = true;
  // Files read back from the medium once written: onto diskettes unless
  // told, onto every target when told so.
  std::optional<bool> Verify;
  TableLimits GrowingLimits = GrowingTableLimits;
  const TableLimits& Limits() const { return DosLimits ? DosTableLimits : GrowingLimits; }

  // The one record every directory search fills.
  DirEntry Entry;

  CommandState Command;
  // Lines a command left to stand in the work area from MenuNoteRow when the
  // menu is back, until the next key.
  std::vector<std::string> MenuNote;

  // Empties every per-command table and flag, as the main-menu display does;
  // the error log it held is closed.
  void ResetCommandState() { Command = CommandState{}; }
};
