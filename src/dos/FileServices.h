#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drive/DirEntry.h"
#include "drive/FileResult.h"
#include "drive/Sha256.h"
#include "dos/DriveTable.h"
#include "dos/TextFileInterfaces.h"

// The file services take paths ended by the character 0, as DOS does.
inline std::string WithTerminator(std::string_view path) { return std::string(path) + '\0'; }

// Why a copy failed, as far as it can be told.
enum class CopyFailure {
  Unknown,
  SourceVanished,     // no longer in its directory
  SourceUnreadable,   // there, but it cannot be opened or read
  Link,               // the source or the target is a symbolic link not followed
  TargetDirectory,    // a directory has the target's name
  TargetReadOnly,     // a read-only file has the target's name
  TargetName,         // the target refused the name
  TargetDirectoryFull,
  TargetFull,         // the medium took only part of the file
  Differs,            // the bytes read are not those the catalogue gives the file
};

// The bytes of a source a copy takes: from offset, length of them (a part of
// a file too large for one diskette). whole, where given, takes them too.
struct CopyRange {
  std::uint64_t offset = 0;
  std::uint64_t length = UINT64_MAX;
  Sha256* whole = nullptr;
  // The sum the bytes read must have (with a digest given): else the copy
  // is given up, never written as if whole.
  std::string expected;
  // The name the copy is to carry in place of the source's own (the name a
  // catalogue gives a file stored under another).
  std::string ownName;
};

// Told the bytes a copy has written so far, after every block; false gives
// the copy up.
using CopyProgress = std::function<bool(std::uint64_t copied)>;

// The DOS file services over the drive table. Paths are DOS texts as the
// callers build them: drive letter and colon, backslashes, a name's trailing
// blanks not part of it; where a service wants a terminated path its text
// ends with the character 0. Device failures throw DeviceError.
class Dos {
 public:
  explicit Dos(DriveTable& drives);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  DriveTable& Drives() { return drives_; }

  // The steps made while one lives are one piece of work on every drive
  // (Drive::BeginSteps).
  class Steps {
   public:
    explicit Steps(Dos& dos);
    ~Steps();
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;

   private:
    Dos& dos_;
  };

  // Done with the first entry found filled in; FileNotFound where the
  // directory holds none, PathNotFound where there is no such directory,
  // Failed for a path without its terminator.
  FileResult FindFirstEntry(DirEntry& entry, std::string_view path, int mask);
  // Done with the next entry, or NoMoreFiles.
  FileResult FindNextEntry(DirEntry& entry);
  // The stored file behind the entry the last search filled, where its
  // drive told it with the listing; nullopt otherwise.
  std::optional<FileIdentity> FoundIdentity() const;
  // Patterns to search many directories for, prepared once; a pattern no
  // longer wanted (found already) is dropped, and searches leave it out.
  class FolderPatterns {
   public:
    explicit FolderPatterns(const std::vector<std::string>& patterns);
    void Drop(std::size_t i);

   private:
    friend class Dos;
    struct Pattern {
      std::string last;    // as a search takes its last part
      bool apart = false;  // it leads into a subdirectory
      bool dropped = false;
      std::optional<std::string> name;  // the one DOS name it finds, if so
    };
    std::vector<Pattern> patterns_;
    SearchNames wanted_;
    std::unordered_map<std::string, std::vector<std::size_t>> byName_;  // the wanted patterns of each name
    std::vector<std::size_t> matched_;  // the wanted patterns that are matched, in order
  };
  // One directory (drive and path, as a search path before its last part)
  // searched for files by every pattern still wanted at once: found[i] holds
  // the entries a search of directory + pattern i with mask 0 finds, in that
  // search's order, as indices into records (nothing for a dropped one).
  // The directory is read once. A pattern that leads out of it (into a
  // subdirectory) is left to a search of its own: apart[i]. nullopt when
  // the directory cannot be read as a whole: the patterns are then to be
  // searched one by one.
  struct FolderMatches {
    std::vector<DirRecord> records;
    std::vector<std::vector<std::size_t>> found;
    std::vector<bool> apart;
  };
  std::optional<FolderMatches> SearchFolder(std::string_view directory, const FolderPatterns& patterns);
  // An entry as a search fills it from a record, and the record's identity.
  static void FillEntry(DirEntry& entry, const DirRecord& record);
  static std::optional<FileIdentity> IdentityOf(const DirRecord& record);
  // Done where a search for the path finds a file, else Failed.
  FileResult FileExists(std::string_view path);
  // The stored file a path names (terminator optional); nullopt for none.
  std::optional<FileIdentity> Identity(std::string_view path);
  // The name a file carries where its drive keeps more than the DOS name
  // (FileReader::LongName), else its DOS name (terminator optional).
  std::string OwnName(std::string_view path);
  // A directory's own name where its drive keeps more than the DOS name,
  // else its DOS name (no terminator).
  std::string DirectoryOwnName(std::string_view path);
  // The links of the directory (drive and path) that lead back into the
  // tree above it, by their host names: Drive::LinkLoops.
  std::vector<std::string> LinkLoops(std::string_view directory);
  // The directory of the own name in the parent directory (drive and path,
  // no terminator), made where there is none (its DOS name dosName where
  // that is free): its DOS name, nullopt when it cannot be made.
  std::optional<std::string> MakeNamedDirectory(std::string_view parent, const std::string& dosName,
                                                const std::string& ownName);
  // Done, or Failed when the file is missing, read-only or a directory.
  FileResult DeleteFile(std::string_view path);
  // An empty directory: Done, or Failed when it is missing or holds anything.
  FileResult RemoveDirectory(std::string_view path);
  // Whether the path (terminated) names a directory; a bare drive is none.
  bool DirectoryExists(std::string_view path);
  void SelectDrive(std::string_view drive);
  // Free bytes in 64 bits: a host disk's real figure, not its capped clusters.
  std::int64_t FreeBytes(std::string_view drive);
  void FreeSpaceFigures(std::string_view drive, int& sectorsPerCluster, int& freeClusters,
                        int& bytesPerSector);
  // Done where the printer takes a print-out, else Failed.
  FileResult PrinterReady();
  // Copies a file's bytes and date and time; the copy is final but durable
  // only after FlushDrive. A stop request ends it between two blocks with
  // StopRequested, the partial target removed. A progress that gives the
  // copy up also removes the partial target; the result is then Failed,
  // as for every copy that fails (LastCopy says why).
  // A digest, where given, takes every byte copied (they then pass through
  // the program).
  FileResult CopyFile(std::string_view source, std::string_view target, const CopyProgress& progress = {},
               Sha256* digest = nullptr, const CopyRange& range = {});
  // A file joined from parts on several media, each part copied from its
  // own source in turn: under its name only once whole (Commit), gone
  // without a trace where it is given up.
  class Joiner {
   public:
    virtual ~Joiner() = default;
    // Appends the whole of the source, its bytes into the digest where given: Done, or Failed.
    virtual FileResult Append(std::string_view source, const CopyProgress& progress, Sha256* digest) = 0;
    // Gives it the time and the own name, and its name: Done, or Failed.
    virtual FileResult Commit(const DosTime& stamp, const std::string& ownName) = 0;
  };
  // Null where the target cannot be created.
  std::unique_ptr<Joiner> BeginJoin(std::string_view target);
  // How the last CopyFile went and named its target: the place where a catalogue of
  // the target would note the source's own name beside the one stored.
  struct CopyOutcome {
    std::string sourceName;     // the source's own name (its DOS name where it has no other)
    std::string dosName;        // the DOS name the target is stored under
    std::string ownName;        // the name the target carries (UTF-8), where renamed
    bool lostLongName = false;  // the target could not take the source's own name: it keeps its DOS name alone
    bool renamed = false;       // another entry held the name (in either letter case): the target took others
    CopyFailure failure = CopyFailure::Unknown;  // why the copy failed
    DosTime stamp;              // the source's, which the target took
  };
  const CopyOutcome& LastCopy() const { return lastCopy_; }
  // Makes everything written to the drive ("A:", or "@" for the current one)
  // durable on its medium; a letter naming no drive has nothing to flush.
  void FlushDrive(std::string_view drive);
  // The current drive's label into the first 11 characters of label (at
  // least that long): Done, or Failed where it has none.
  FileResult ReadVolumeLabel(std::string& label);
  // Done, or Failed for a stamp text that is no date and time (or a path
  // without its terminator), else as Drive::SetStamp.
  FileResult SetFileStamp(std::string_view path, std::string_view timeText, std::string_view dateText);

  // Text files: failed opens raise the run-time errors of the trap (53 file
  // not found, 76 path not found, 75 access error, 61 disk full on create).
  // A created text file is a log: written in place and kept as far as it
  // got when writing or closing it fails.
  std::unique_ptr<TextFileReader> OpenTextFile(std::string_view path);
  std::unique_ptr<TextFileWriter> CreateTextFile(std::string_view path);
  // A file's bytes, up to most of them; nullopt where there is no file.
  // Beside the log (as CreateLogFile places it) where besideLog.
  std::optional<std::string> ReadWholeFile(std::string_view path, std::size_t most, bool besideLog = false);
  // A whole file written at once, shown under its name only when whole;
  // beside the log (as CreateLogFile places it) where besideLog. False when
  // it could not be stored.
  bool WriteWholeFile(std::string_view path, std::string_view bytes, const DosTime& stamp, bool besideLog = false);
  // The error log: as CreateTextFile, or, where the program started outside
  // every drive, the file of the path's name in the folder it started in.
  std::unique_ptr<TextFileWriter> CreateLogFile(std::string_view path);
  // True when CreateLogFile writes into the folder the program started in.
  bool LogInStartFolder() { return drives_.StartFolder() != nullptr; }
  // One print-out; raises 24 when there is no printer.
  std::unique_ptr<TextFileWriter> OpenPrinter();

 private:
  struct Search;
  std::unique_ptr<TextFileWriter> CreateTextFileOn(Drive& drive, const DosPath& file, std::string_view shown);
  // The name a file of the path takes in the folder the program started in.
  static std::string StartFolderName(std::string_view path);
  // Where a whole file of the path is read or written: its drive and path.
  std::optional<std::pair<Drive*, DosPath>> WholeFilePlace(std::string_view path, bool besideLog);
  DriveTable& drives_;
  std::unique_ptr<Search> search_;
  // CopyFile's one block, kept for the whole run.
  std::array<std::uint8_t, 2048> copyBuffer_{};
  CopyOutcome lastCopy_;
};
