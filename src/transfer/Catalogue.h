#pragma once
// The backup catalogue, KORVANE.CAT: what a Copy or Move onto diskettes wrote
// where. Each diskette's root holds one listing its own files and, while
// they take at most a quarter of a diskette, those of every earlier diskette
// of the run; the home drive keeps a copy of the whole set beside the log,
// replaced by the next run onto diskettes. A diskette the run began and did
// not finish holds an empty one, which only keeps its place in the root.
//
// UTF-8 text, every line ending in CR LF (DOS tools need it, Linux tools
// take it, and the log beside it is written so too):
//
//   Korvane 2.01 backup catalogue, 2027-01-03 02:53:22, set 9f3a0c11d2e4b576, diskette 2, last of 2
//   diskette<TAB>part<TAB>parts<TAB>offset<TAB>size<TAB>modified<TAB>sha256<TAB>whole_size<TAB>whole_sha256<TAB>verified<TAB>stored<TAB>path
//   1<TAB>1<TAB>1<TAB>0<TAB>120<TAB>2026-12-24 18:00:00<TAB>ab12...<TAB>120<TAB>ab12...<TAB>yes<TAB><TAB>README.TXT
//   ...
//   end<TAB><rows><TAB><sha256 of every byte before this line>
//
// The first line names the program and version, the run's start, the set (a
// 64-bit id in 16 hex digits, made once per run) and this diskette; it ends
// in ", last of N" on the last diskette of a finished run (N diskettes in
// all), in ", stopped" on the diskette a stopped run stopped on, and in
// nothing on a diskette the run went on from.
//
// A row is one file, or one part of a file split over diskettes: `diskette`
// holding it, `part` of `parts` (1 of 1 for a whole file), `offset` of the
// part in the file and its `size`, the file's `modified` time, the part's
// `sha256`, the whole file's `whole_size` and `whole_sha256`, `verified`
// ("yes" where a read-back matched, else "no"), `stored` (the path on the
// diskette where it differs from `path`, else empty) and `path`, the file's
// long name below the target directory with `\` between folders. Sums are 64
// lower-case hex digits.
//
// In `stored` and `path` the bytes 0x00-0x1F and 0x7F, the C1 controls
// U+0080-U+009F, "%" and any byte not in a valid UTF-8 sequence are written
// as "%" and two upper-case hex digits, so tabs and line ends in host names
// come back as they were and the file stays valid UTF-8.
//
// The end line's count and sum tell a truncated, damaged or edited file. The
// reader accepts MaxCatalogueBytes at most.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/DosTime.h"
#include "shell/ReservedFiles.h"


// Reading more than this is refused unread: a catalogue of a run of many
// diskettes of small files stays well below it.
inline constexpr std::size_t MaxCatalogueBytes = 32u << 20;

struct CatalogueRow {
  int Diskette = 1;
  int Part = 1, Parts = 1;
  std::uint64_t Offset = 0;  // of this part in the whole file
  std::uint64_t Size = 0;    // of this part
  DosTime Modified;          // the file's
  std::string Sha256;        // of this part's bytes
  std::uint64_t WholeSize = 0;
  std::string WholeSha256;
  bool Verified = false;
  std::string Stored;  // the path on the diskette, where it differs from Path
  std::string Path;    // below the target directory, long names, `\` between folders
  bool operator==(const CatalogueRow&) const = default;
};

enum class CatalogueState {
  Continues,  // written as the diskette filled; the run went on to the next
  Stopped,    // the run stopped while on this diskette
  Complete,   // the last diskette of a finished run
};

struct Catalogue {
  std::string Program = "Korvane";  // no blanks, like Version
  std::string Version;
  std::uint64_t SetId = 0;
  DosTime Started;
  int Diskette = 1;
  CatalogueState State = CatalogueState::Continues;
  int DisketteCount = 0;  // diskettes of the set; Complete only
  std::vector<CatalogueRow> Rows;
  bool operator==(const Catalogue&) const = default;
};

std::string CatalogueText(const Catalogue& catalogue);

// The length of CatalogueText without building it: the frame (first line,
// header, end line) and each row's line. A diskette keeps room for the
// frame and the rows it will list by the time its copy is written.
std::size_t CatalogueFrameBytes(const Catalogue& catalogue);
std::size_t CatalogueRowBytes(const CatalogueRow& row);
std::size_t CatalogueTextBytes(const Catalogue& catalogue);

enum class CatalogueFault {
  None,
  Empty,
  TooLarge,           // over MaxCatalogueBytes
  UnknownFormat,      // no catalogue first line, or other columns
  Truncated,          // no whole end line
  ChecksumMismatch,   // damaged or edited
  CountMismatch,      // rows removed or added
  MalformedFirstLine,
  MalformedRow,
  RowBeyondDiskette,  // a row on a later diskette than this catalogue's own
};

struct CatalogueReading {
  CatalogueFault Fault = CatalogueFault::None;
  std::size_t Line = 0;  // 1-based line at fault, where one is to blame
  Catalogue Value;       // only where Fault is None
};

// Never throws on what it reads; a fault leaves Value empty.
CatalogueReading ParseCatalogue(std::string_view text);

// The first line alone, read from the start of a catalogue's text: whose
// a diskette is, never what it holds.
std::optional<Catalogue> CatalogueHead(std::string_view text);

// A few words for the status line: "truncated", "checksum mismatch", ...
const char* CatalogueFaultText(CatalogueFault fault);

// Same program, set id and start: diskettes of one run.
bool SameSet(const Catalogue& a, const Catalogue& b);

// The diskette a run was on when it stopped: this one for Stopped, the next
// for Continues (the run went on and no later catalogue was kept); nullopt
// for a finished run.
std::optional<int> StoppedOn(const Catalogue& catalogue);

// The diskettes holding a row the predicate takes, each once, ascending.
template <typename Predicate>
std::vector<int> DiskettesHolding(const Catalogue& catalogue, Predicate takes);

// The parts of one file, part 1 first. Where a part is listed twice (a run
// continued writes it again) the last verified listing counts, else the last.
struct FileParts {
  std::vector<CatalogueRow> Parts;
  // Parts 1..n of n, offsets contiguous from 0, sizes summing to the whole
  // size, all agreeing on the whole file.
  bool Complete = false;
};
FileParts PartsOf(const Catalogue& catalogue, std::string_view path);

// The files a set holds whole and verified, to ask of each source file
// whether a continued run may pass it over.
class VerifiedFiles {
 public:
  explicit VerifiedFiles(const Catalogue& catalogue);
  bool Holds(std::string_view path, std::uint64_t size, const DosTime& modified, std::string_view sha256) const;
  // Whether one of the path and size is held: only then is the sum worth taking.
  bool Lists(std::string_view path, std::uint64_t size) const;

 private:
  struct Whole {
    std::string path;
    std::uint64_t size;
    DosTime modified;
    std::string sha256;
  };
  const Whole* Find(std::string_view path, std::uint64_t size) const;
  std::vector<Whole> files_;  // by path
};

template <typename Predicate>
std::vector<int> DiskettesHolding(const Catalogue& catalogue, Predicate takes) {
  std::vector<int> diskettes;
  for (const CatalogueRow& row : catalogue.Rows)
    if (takes(row)) diskettes.push_back(row.Diskette);
  std::sort(diskettes.begin(), diskettes.end());
  diskettes.erase(std::unique(diskettes.begin(), diskettes.end()), diskettes.end());
  return diskettes;
}
