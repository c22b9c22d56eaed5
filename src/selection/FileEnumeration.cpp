#include "selection/FileEnumeration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

#include "dos/DosName.h"
#include "lists/Pause.h"
#include "selection/DirectoryScan.h"
#include "selection/FileSpecification.h"
#include "shell/CommandAbandoned.h"
#include "shell/ErrorTrap.h"
#include "shell/NumberText.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int MessageForeground = 14, MessageBackground = 4;
constexpr int CountColumn = 45, PassColumn = 60;
constexpr const char* StoppedText = "Search stopped at 500 files.";

bool IsFound(const std::string& pattern) { return !pattern.empty() && pattern[0] == FoundMark; }

// The error log is open exactly while a Copy or Move runs.
bool InTransfer(const ProgramState& state) { return state.ErrorLog != nullptr; }

class Enumeration {
 public:
  explicit Enumeration(ProgramState& state) : state_(state) {}

  void Run() {
    ArmErrorTrap(state_);
    state_.TotalBytes = 0;
    state_.FileCount = 0;
    state_.NonDirectoryCount = 0;
    for (int d = 0; d < state_.DriveCount && !stopped_; ++d) SearchDrive(d);
    if (stopped_) {
      ReportStop();
    } else if (InTransfer(state_)) {
      ReportUnlocated();
    }
    const SortKey key = InTransfer(state_) ? SortKey::Size : SortKey::Name;
    if (state_.FileCount >= 1) SortFileTable(state_, key);
  }

 private:
  void SearchDrive(int d) {
    state_.CurrentDrive = state_.DriveList[static_cast<std::size_t>(d)];
    if (state_.LocateMode || state_.SubstitutionMode) {
      ScanDirectories(state_);
      // The table a failed scan leaves is of no use; its message has been shown.
      if (state_.ScanFailed) throw CommandAbandoned{};
      state_.SourcePathList.fill({});
      for (int i = 0; i < state_.DirectoryCount; ++i) {
        state_.SourcePathList[static_cast<std::size_t>(i)] =
            WithoutTrailingBlanks(state_.DirectoryTable[static_cast<std::size_t>(i)]);
      }
      state_.SourcePathCount = state_.DirectoryCount;
    }
    ShowStatus(state_, "Locating files on drive " + state_.CurrentDrive);
    for (int p = 0; p < state_.SourcePathCount && !stopped_; ++p) {
      for (int s = 0; s < state_.PatternCount && !stopped_; ++s) {
        const std::string& pattern = state_.PatternList[static_cast<std::size_t>(s)];
        if (IsFound(pattern)) continue;
        Search(state_.CurrentDrive + state_.SourcePathList[static_cast<std::size_t>(p)], pattern, s);
      }
    }
  }

  // Searches the directory (drive and path) for pattern s.
  void Search(const std::string& directory, const std::string& pattern, int s) {
    DirEntry& entry = state_.entry;
    const std::string terminated = directory + pattern + '\0';
    if (Trapped(state_, [&] { return state_.dos.FindFirstEntry(entry, terminated, 0); }) != 0) return;
    do {
      Treat(entry, directory, s);
    } while (!stopped_ && Trapped(state_, [&] { return state_.dos.FindNextEntry(entry); }) == 0);
  }

  void Treat(const DirEntry& entry, const std::string& directory, int s) {
    if (IsExcluded(state_, entry.Name) || IsOpenLog(directory + entry.Name)) return;
    const std::string bare = WithoutTrailingBlanks(entry.Name);
    if (!bare.empty() && bare.back() == '.') return;
    if (state_.FileCount == static_cast<int>(state_.FileTable.size())) {
      stopped_ = true;
      return;
    }
    Add(entry, directory, s);
  }

  // The transfer's own open log is no file of the transfer, whatever name
  // or letter it is found under.
  bool IsOpenLog(const std::string& path) {
    if (!state_.ErrorLog) return false;
    const std::optional<FileIdentity> log = state_.ErrorLog->Identity();
    return log && Trapped(state_, [&] { return state_.dos.Identity(path); }) == log;
  }

  void Add(const DirEntry& entry, const std::string& directory, int s) {
    state_.TotalBytes += entry.Size;
    FileRow& row = state_.FileTable[static_cast<std::size_t>(state_.FileCount++)];
    row.name = state_.NamesOnly ? entry.Name : directory + entry.Name;
    if (entry.Attribute == SearchAttributes::Directory) {
      row.size = "<DIR>";
    } else {
      ++state_.NonDirectoryCount;
      row.size = SizeText(entry.Size);
    }
    row.date = entry.DateText;
    row.time = entry.TimeText;
    if (!state_.LocateMode) state_.PatternList[static_cast<std::size_t>(s)] = std::string(1, FoundMark);
    PrintAt(state_.console, StatusRow, CountColumn, MessageForeground, MessageBackground,
            NumberText(state_.FileCount));
  }

  void ReportUnlocated() {
    for (int s = 0; s < state_.PatternCount; ++s) {
      const std::string& pattern = state_.PatternList[static_cast<std::size_t>(s)];
      if (IsFound(pattern)) continue;
      LogLine("Could not locate " + pattern);
    }
  }

  // The table is full: a transfer reports it in its log, every other command
  // on the status line. Patterns the search never reached are not reported
  // as unlocated.
  void ReportStop() {
    if (InTransfer(state_)) {
      LogLine(StoppedText);
    } else {
      ShowMessage(state_, StoppedText, 3);
    }
  }

  void LogLine(const std::string& line) {
    const std::string text = line + "\r\n";
    Trapped(state_, [&] { state_.ErrorLog->Write(text); });
    state_.transfer.ErrorsEncountered = true;
  }

  ProgramState& state_;
  bool stopped_ = false;
};

}  // namespace

void EnumerateFiles(ProgramState& state) { Enumeration(state).Run(); }

namespace {

// The byte count of a size text; "<DIR>" counts 0.
long long SizeValue(std::string_view size) {
  long long value = 0;
  for (const char c : size) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return value;
}

bool OutOfOrder(const FileRow& earlier, const FileRow& later, SortKey key) {
  if (key == SortKey::Size) return SizeValue(earlier.size) < SizeValue(later.size);
  // std::string compares characters as unsigned bytes, a prefix first.
  return earlier.name > later.name;
}

}  // namespace

void SortFileTable(ProgramState& state, SortKey key) {
  const int count = state.FileCount;
  if (count < 1) return;
  auto& table = state.FileTable;
  constexpr double Shrink = 1.2599211;  // the cube root of 2
  double g = count / 2.0;
  while (g > 2) g /= Shrink;
  int gap = 0;
  bool exchanged = false;
  // Once the gap is 1, passes go on until one exchanges nothing, so the
  // table always ends in order.
  do {
    if (gap != 1) {
      g *= Shrink;
      gap = static_cast<int>(std::nearbyint(count / g));
    }
    exchanged = false;
    for (int i = 0; i + gap < count; ++i) {
      FileRow& earlier = table[static_cast<std::size_t>(i)];
      FileRow& later = table[static_cast<std::size_t>(i + gap)];
      if (OutOfOrder(earlier, later, key)) {
        std::swap(earlier, later);
        exchanged = true;
      }
    }
    PrintAt(state.console, StatusRow, PassColumn, MessageForeground, MessageBackground,
            NumberText(std::max(count - gap + 1, 1)));
  } while (gap > 1 || exchanged);
}
