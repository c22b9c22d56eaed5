#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos/FileServices.h"
#include "transfer/Catalogue.h"

struct ProgramState;

// A branch taken off a set whose diskettes carry a catalogue: each file's
// row found by its path, the copy held to the sum the row gives it, and a
// file written in parts joined whole from them, diskette after diskette.
class SetRestore {
 public:
  explicit SetRestore(ProgramState& state) : state_(state) {}

  // The catalogue of the diskette in the source drive; one that cannot be
  // trusted is told on the status line and not used.
  void ReadCatalogue(char letter);
  // The catalogue of the diskette read last, where it was trusted.
  const std::optional<Catalogue>& Current() const { return catalogue_; }
  // The row of this diskette for the source file of the size (a DOS path);
  // null where the catalogue says nothing of it.
  const CatalogueRow* RowOf(const std::string& source, std::uint64_t size);
  // Adds the part to the file it belongs to, the file's first part starting
  // it at target (a DOS path, its folders made): 0, or a cause for the log.
  // The last part makes it whole, under its name only when the whole sum is
  // the catalogue's.
  const char* TakePart(const CatalogueRow& row, const std::string& source, const std::string& target,
                       const CopyProgress& progress);
  // The files begun whose further parts never came; their partial copies go.
  std::vector<std::string> Unfinished();

  // The whole set as the copy of its catalogue beside the log lists it,
  // where that copy is of the set in the drive and of a finished run; the
  // branches (DOS paths on the diskette in the drive) by their own names.
  void ReadWholeSet(char letter, const std::vector<std::string>& branches);
  // The next diskette after the one given that may hold a file the search
  // takes: 0 where none does, nullopt where the set's listing is not known
  // (each diskette is read then). A diskette is passed over only where its
  // rows show that none of its files can be found.
  std::optional<int> NextNeeded(int after, const std::vector<std::string>& patterns) const;

 private:
  struct Joined {
    std::unique_ptr<Dos::Joiner> joiner;
    Sha256 sum;
    int next = 1;  // the part it waits for
  };
  ProgramState& state_;
  std::optional<Catalogue> catalogue_;
  // This diskette's rows by size: a file's row is looked up among few.
  std::unordered_multimap<std::uint64_t, std::size_t> bySize_;
  std::map<std::string, Joined> joined_;  // by the file's path below the target directory
  std::optional<Catalogue> wholeSet_;
  std::vector<std::string> branchOwnPaths_;  // "Docs\Old\"; empty for the root
  // The target directory of the backup on the diskette by own names, as
  // learnt from the first row found ("BK\"); nullopt until then.
  std::optional<std::string> root_;
};
