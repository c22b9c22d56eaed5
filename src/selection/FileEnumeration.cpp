#include "selection/FileEnumeration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "drive/DosName.h"
#include "console/Pause.h"
#include "drive/StopRequest.h"
#include "selection/DirectoryScan.h"
#include "selection/FileSpecification.h"
#include "shell/CommandAbandoned.h"
#include "shell/ErrorTrap.h"
#include "shell/NumberText.h"
#include "shell/ProgramState.h"
#include "shell/ReservedFiles.h"
#include "shell/StatusLine.h"

namespace {

constexpr int MessageForeground = 14, MessageBackground = 4;
constexpr int CountColumn = 45, PassColumn = 60;
constexpr const char* DosStoppedText = "Search stopped at 500 files.";

bool IsFound(const std::string& pattern) { return !pattern.empty() && pattern[0] == FoundMark; }

// A pattern that starts with a dot (".*", ".profile") is matched against the
// files' own names: it takes the dot-files a host folder hides from "*.*".
bool IsDotPattern(const std::string& pattern) { return pattern.size() >= 2 && pattern[0] == '.' && pattern != ".."; }

// The error log is open exactly while a Copy or Move runs.
bool InTransfer(const ProgramState& state) { return state.Command.ErrorLog != nullptr; }

class Enumeration {
 public:
  explicit Enumeration(ProgramState& state) : state_(state) {}

  void Run() {
    ArmErrorTrap(state_);
    patterns_ = state_.Command.PatternList;
    state_.Command.TotalBytes = 0;
    state_.Command.NonDirectoryCount = 0;
    state_.Command.FileTable.clear();
    for (std::size_t d = 0; d < state_.Command.DriveList.size() && !stopped_; ++d) SearchDrive(d);
    if (stopped_) {
      ReportStop();
    } else if (InTransfer(state_) && !state_.Command.SearchOfASet) {
      ReportUnlocated();
    }
    const SortKey key = InTransfer(state_) ? SortKey::Size : SortKey::Name;
    if (!state_.Command.FileTable.empty()) SortFileTable(state_, key);
  }

 private:
  void SearchDrive(std::size_t d) {
    state_.Command.CurrentDrive = state_.Command.DriveList[d];
    if (state_.Command.LocateMode || state_.Command.SubstitutionMode) {
      ScanDirectories(state_);
      // The table a failed scan leaves is of no use; its message has been shown.
      if (state_.Command.ScanFailed) throw CommandAbandoned{};
      state_.Command.SourcePathList.clear();
      for (const std::string& path : state_.Command.DirectoryTable) {
        state_.Command.SourcePathList.push_back(WithoutTrailingBlanks(path));
      }
    }
    ShowStatus(state_, "Locating files on drive " + state_.Command.CurrentDrive);
    const std::vector<std::string>& texts = state_.Command.PatternList;
    Dos::FolderPatterns patterns(texts);
    for (std::size_t s = 0; s < texts.size(); ++s) {
      if (IsFound(texts[s])) patterns.Drop(s);
    }
    for (std::size_t p = 0; p < state_.Command.SourcePathList.size() && !stopped_; ++p) {
      // A branch takes its directories whole.
      if (InABranch(state_.Command.SourcePathList[p])) continue;
      const std::string directory = state_.Command.CurrentDrive + state_.Command.SourcePathList[p];
      try {
        SearchFolder(directory, patterns);
      } catch (const std::bad_alloc&) {
        // A directory's listing memory cannot hold ends the search as a
        // full table does.
        Stop(true);
      }
    }
    SearchBranches();
  }

  // Every directory of every branch, each once (under the outermost branch
  // that holds it), for every pattern: inside a branch no directory uses a
  // pattern up for the next. Each directory is a row of its own, so that the
  // target has it even where no file of it is taken.
  void SearchBranches() {
    const std::vector<std::string>& branches = state_.Command.BranchList;
    if (branches.empty()) return;
    const std::string& drive = state_.Command.CurrentDrive;
    for (const std::string& listed : state_.Command.DirectoryTable) {
      if (stopped_) break;
      const std::string path = WithoutTrailingBlanks(listed);
      const std::string* root = nullptr;
      for (const std::string& branch : branches)
        if (path.starts_with(branch) && (!root || branch.size() < root->size())) root = &branch;
      if (!root) continue;
      keptFrom_ = static_cast<std::uint16_t>(std::min<std::size_t>(drive.size() + ParentLength(*root), UINT16_MAX));
      try {
        if (path.size() > 1) AddDirectoryRow(drive + path.substr(0, path.size() - 1));
        Dos::FolderPatterns fresh(patterns_);
        taken_.clear();
        SearchFolder(drive + path, fresh);
      } catch (const std::bad_alloc&) {
        Stop(true);
      }
    }
    keptFrom_ = 0;
  }

  // The length of the directory above a branch ("\" for "\DOCS\" and for
  // the root itself, whose tree goes below the target directory).
  static std::size_t ParentLength(const std::string& branch) {
    if (branch.size() <= 1) return 1;
    return branch.rfind('\\', branch.size() - 2) + 1;
  }

  void AddDirectoryRow(const std::string& path) {
    if (state_.Command.FileTable.size() >= static_cast<std::size_t>(state_.Limits().fileRows)) {
      Stop(false);
      return;
    }
    FileRow row;
    row.Name = path;
    row.Directory = true;
    row.KeptFrom = keptFrom_;
    state_.Command.FileTable.push_back(std::move(row));
  }

  // Searches the directory (drive and path) for every pattern not found yet,
  // reading it once: the same entries in the same order as a search for each
  // pattern in turn; a pattern found is dropped for the directories after.
  // Where the directory cannot be read that way, one search per pattern.
  void SearchFolder(const std::string& directory, Dos::FolderPatterns& patterns) {
    // One folder's search is one piece of work: the drives look at what
    // others changed once for its listing and every file it finds.
    const Dos::Steps steps(state_.Dos);
    const std::optional<Dos::FolderMatches> matches =
        Trapped(state_, [&] { return state_.Dos.SearchFolder(directory, patterns); });
    // A directory of a branch that is gone since the tree was read, or that
    // cannot be read, would leave its files out unseen.
    if (!matches && InBranch() && InTransfer(state_)) LogLine("Could not read directory " + directory);
    // A link back into the tree above is no folder of the branch: it would
    // hold the branch again, without end.
    if (InBranch() && InTransfer(state_))
      for (const std::string& link : Trapped(state_, [&] { return state_.Dos.LinkLoops(directory); }))
        LogLine("Link not followed, it leads back into the tree: " + directory + link);
    DirEntry& entry = state_.Entry;
    for (int s = 0; s < static_cast<int>(state_.Command.PatternList.size()) && !stopped_; ++s) {
      const std::size_t i = static_cast<std::size_t>(s);
      if (!InBranch() && IsFound(state_.Command.PatternList[i])) continue;
      const std::string& pattern = patterns_[i];
      if (IsDotPattern(pattern)) {
        SearchDotFiles(directory, pattern, s);
      } else if (!matches || matches->apart[i]) {
        Search(directory, pattern, s);
      } else {
        for (const std::size_t r : matches->found[i]) {
          if (stopped_) break;
          const DirRecord& record = matches->records[r];
          Dos::FillEntry(entry, record);
          Treat(entry, directory, s, Dos::IdentityOf(record));
        }
      }
      if (!InBranch() && IsFound(state_.Command.PatternList[i])) patterns.Drop(i);
    }
  }

  bool InBranch() const { return keptFrom_ != 0; }
  bool InABranch(const std::string& path) const {
    const std::vector<std::string>& branches = state_.Command.BranchList;
    return std::any_of(branches.begin(), branches.end(), [&](const std::string& b) { return path.starts_with(b); });
  }

  // Searches the directory (drive and path) for pattern s.
  void Search(const std::string& directory, const std::string& pattern, int s) {
    DirEntry& entry = state_.Entry;
    const std::string terminated = directory + pattern + '\0';
    if (Trapped(state_, [&] { return state_.Dos.FindFirstEntry(entry, terminated, 0); }) != FileResult::Done) return;
    do {
      Treat(entry, directory, s, state_.Dos.FoundIdentity());
    } while (!stopped_ && Trapped(state_, [&] { return state_.Dos.FindNextEntry(entry); }) == FileResult::Done);
  }

  // Searches the directory for the files, hidden ones too, whose own names
  // match a dot pattern.
  void SearchDotFiles(const std::string& directory, std::string pattern, int s) {
    DirEntry& entry = state_.Entry;
    const std::string terminated = directory + "*.*" + '\0';
    if (Trapped(state_, [&] { return state_.Dos.FindFirstEntry(entry, terminated, SearchAttributes::Hidden); }) !=
        FileResult::Done) {
      return;
    }
    do {
      const std::string path = directory + WithoutTrailingBlanks(entry.Name);
      if (MatchesWholeName(Trapped(state_, [&] { return state_.Dos.OwnName(path); }), pattern)) {
        Treat(entry, directory, s, state_.Dos.FoundIdentity());
      }
    } while (!stopped_ && Trapped(state_, [&] { return state_.Dos.FindNextEntry(entry); }) == FileResult::Done);
  }

  // identity: the entry's stored file where the listing gave it.
  void Treat(const DirEntry& entry, const std::string& directory, int s, const std::optional<FileIdentity>& identity) {
    if (IsExcluded(state_, entry.Name) || IsOpenLog(directory + entry.Name, identity)) return;
    const std::string bare = WithoutTrailingBlanks(entry.Name);
    if (!bare.empty() && bare.back() == '.') return;
    // A diskette's catalogue tells of the run that wrote it, not of itself.
    if (InTransfer(state_) && directory.size() == 3 && bare == CatalogueName) return;
    // In a branch its directories are rows already, and a file two
    // patterns find is taken once.
    if (InBranch() && ((entry.Attribute & SearchAttributes::Directory) || !taken_.insert(bare).second)) return;
    if (state_.Command.FileTable.size() >= static_cast<std::size_t>(state_.Limits().fileRows)) {
      Stop(false);
      return;
    }
    try {
      Add(entry, directory, s);
    } catch (const std::bad_alloc&) {
      Stop(true);
    }
  }

  void Stop(bool outOfMemory) {
    stopped_ = true;
    stopDrive_ = state_.Command.CurrentDrive;
    outOfMemory_ = outOfMemory;
  }

  // The transfer's own open log is no file of the transfer, whatever name
  // or letter it is found under.
  bool IsOpenLog(const std::string& path, std::optional<FileIdentity> found) {
    if (!state_.Command.ErrorLog) return false;
    const std::optional<FileIdentity> log = state_.Command.ErrorLog->Identity();
    if (!log) return false;
    if (!found) found = Trapped(state_, [&] { return state_.Dos.Identity(path); });
    return found == log;
  }

  void Add(const DirEntry& entry, const std::string& directory, int s) {
    FileRow row;
    row.Name = state_.Command.NamesOnly ? entry.Name : directory + entry.Name;
    const bool directoryRow = entry.Attribute == SearchAttributes::Directory;
    row.Size = entry.Size;
    row.Directory = directoryRow;
    row.KeptFrom = keptFrom_;
    row.Stamp = {static_cast<std::int16_t>(entry.Year + 1900), static_cast<std::int8_t>(entry.Month),
                 static_cast<std::int8_t>(entry.Day), static_cast<std::int8_t>(entry.Hour),
                 static_cast<std::int8_t>(entry.Minute)};
    state_.Command.FileTable.push_back(std::move(row));
    state_.Command.TotalBytes += entry.Size;
    if (!directoryRow) ++state_.Command.NonDirectoryCount;
    if (!state_.Command.LocateMode) state_.Command.PatternList[static_cast<std::size_t>(s)] = std::string(1, FoundMark);
    PrintAt(state_.Console, StatusRow, CountColumn, MessageForeground, MessageBackground,
            NumberText(static_cast<long long>(state_.Command.FileTable.size())));
  }

 public:
  void ReportUnlocated() {
    for (const std::string& pattern : state_.Command.PatternList) {
      if (IsFound(pattern)) continue;
      LogLine("Could not locate " + pattern);
    }
  }
 private:


  // The table is full: the status line says so (with growing tables, which
  // limit was met on which drive), and a transfer's log too. Patterns the
  // search never reached are not reported as unlocated.
  void ReportStop() {
    const std::string text =
        state_.DosLimits ? std::string(DosStoppedText)
                         : "Search stopped on drive " + stopDrive_ + " at " + std::to_string(state_.Command.FileTable.size()) +
                               (outOfMemory_ ? " files: out of memory." : " files: the table is full.");
    if (InTransfer(state_)) LogLine(text);
    ShowMessage(state_, text, 3);
  }

  void LogLine(const std::string& line) {
    const std::string text = line + "\r\n";
    Trapped(state_, [&] { state_.Command.ErrorLog->Write(text); });
    state_.Command.ErrorsEncountered = true;
    ++state_.Command.ErrorLines;
  }

  ProgramState& state_;
  std::vector<std::string> patterns_;  // as typed, before any was found
  std::uint16_t keptFrom_ = 0;         // while a branch is searched
  std::unordered_set<std::string> taken_;  // the names taken from the directory in hand
  bool stopped_ = false;
  bool outOfMemory_ = false;
  std::string stopDrive_;
};

}  // namespace

void EnumerateFiles(ProgramState& state) { Enumeration(state).Run(); }

void ReportUnlocatedPatterns(ProgramState& state) {
  if (InTransfer(state)) Enumeration(state).ReportUnlocated();
}

namespace {

// A directory's row sorts as 0 bytes.
std::int64_t SortSize(const FileRow& row) { return row.Directory ? 0 : row.Size; }

bool OutOfOrder(const FileRow& earlier, const FileRow& later, SortKey key) {
  if (key == SortKey::Size) return SortSize(earlier) < SortSize(later);
  // std::string compares characters as unsigned bytes, a prefix first.
  return earlier.Name > later.Name;
}

// A stable sort of the first count rows by the key. It sorts row numbers
// (a fraction of the rows' size, which a large table's memory notices) and
// then moves every row once to its place.
void StableSortRows(std::deque<FileRow>& table, int count, SortKey key) {
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return OutOfOrder(table[static_cast<std::size_t>(b)], table[static_cast<std::size_t>(a)], key);
  });
  // Row order[i] belongs at i: follow each cycle of the permutation.
  for (int start = 0; start < count; ++start) {
    if (order[static_cast<std::size_t>(start)] == start) continue;
    FileRow held = std::move(table[static_cast<std::size_t>(start)]);
    int at = start;
    for (int from = order[static_cast<std::size_t>(at)]; from != start; from = order[static_cast<std::size_t>(at)]) {
      table[static_cast<std::size_t>(at)] = std::move(table[static_cast<std::size_t>(from)]);
      order[static_cast<std::size_t>(at)] = at;
      at = from;
    }
    table[static_cast<std::size_t>(at)] = std::move(held);
    order[static_cast<std::size_t>(at)] = at;
  }
}

}  // namespace

void SortFileTable(ProgramState& state, SortKey key) {
  const int count = static_cast<int>(state.Command.FileTable.size());
  if (count < 1) return;
  auto& table = state.Command.FileTable;
  constexpr double Shrink = 1.2599211;  // the cube root of 2
  double g = count / 2.0;
  while (g > 2) g /= Shrink;
  int gap = 0;
  bool exchanged = false;
  do {
    g *= Shrink;
    gap = static_cast<int>(std::nearbyint(count / g));
    exchanged = false;
    for (int i = 0; i + gap < count; ++i) {
      FileRow& earlier = table[static_cast<std::size_t>(i)];
      FileRow& later = table[static_cast<std::size_t>(i + gap)];
      if (OutOfOrder(earlier, later, key)) {
        std::swap(earlier, later);
        exchanged = true;
      }
    }
    PrintAt(state.Console, StatusRow, PassColumn, MessageForeground, MessageBackground,
            NumberText(std::max(count - gap + 1, 1)));
    // A pass over a large table is long work too: its counter reaches the
    // terminal while the sort runs.
    CheckStop();
  } while (gap > 1);
  // The shrinking gaps can leave rows out of order. Further gap-1 passes
  // until one exchanges nothing would end in a stable sort of what the gaps
  // left, but cost a pass per place a row has to travel; the stable sort
  // gives the same table at once.
  if (exchanged) StableSortRows(table, count, key);
}
