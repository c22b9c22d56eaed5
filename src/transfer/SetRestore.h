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
};
