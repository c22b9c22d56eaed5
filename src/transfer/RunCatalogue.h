#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "dos/FileServices.h"
#include "transfer/Catalogue.h"

struct ProgramState;
struct TransferRun;

// A catalogue's start: this program, a set number no other run shares, the
// run's date and time.
void BeginCatalogue(TransferRun& run, const DosTime& now);

// A diskette's catalogue lists every earlier diskette's rows too while they
// take at most a quarter of a medium of mediumBytes; past that it lists its
// own, and the copy beside the log the whole set: a run of many thousand
// files would fill its diskettes with catalogue.
bool CatalogueOfTheWholeSet(const TransferRun& run, std::size_t rowBytes, std::uint64_t mediumBytes);

// The room the catalogue takes on the diskette in the drive (in whole
// clusters) once it holds a further row of up to rowBytes.
std::uint64_t CatalogueRoom(const TransferRun& run, std::size_t rowBytes, std::uint64_t clusterBytes,
                            std::uint64_t mediumBytes);

// The row bytes counted afresh.
void RecountCatalogue(TransferRun& run);

// A bound on the row of a file whose source path is that long: its own
// name and folders may take more bytes than their DOS names.
std::size_t RowBytesBound(std::size_t sourcePathLength);

// What the run knows of a copy just written, for its row.
struct CopyFacts {
  std::uint64_t bytes = 0;   // copied
  std::string sum;           // of them
  std::string ownFolders;    // the folders below the target directory by their own names
  int part = 0;              // of a file in parts; 0 for a whole file
  std::uint64_t offset = 0;  // of the part
  std::uint64_t wholeSize = 0;
};
// The copy's row, on the diskette in the drive: its path below the target
// directory by its own names, and the names it is stored under where they
// differ. A part's whole figures are set once its last part is written.
void AddCatalogueRow(TransferRun& run, const Dos::CopyOutcome& outcome, const CopyFacts& facts);

// An empty catalogue in the root of the diskette in the target drive,
// before any file goes there: a root that folders fill up still takes the
// catalogue at the end, and a diskette the run never finished carries no
// catalogue of an earlier run.
void KeepCatalogueEntry(ProgramState& state, const TransferRun& run);

// Writes the catalogue as it stands into the root of the diskette in the
// target drive, as this diskette's, and a copy beside the error log. False
// when the diskette did not take it (the copy beside the log is best effort).
// Beside the log alone where not onDiskette.
bool WriteCatalogue(ProgramState& state, TransferRun& run, CatalogueState how, std::uint64_t mediumBytes,
                    bool onDiskette = true);

// The catalogue of the path (beside the log where besideLog), where there is
// a sound one; one that is not is told on the status line (held there for
// holdSeconds) and not used.
std::optional<Catalogue> ReadCatalogueFile(ProgramState& state, const std::string& path, bool besideLog = false,
                                           int holdSeconds = 0);
// The home drive's copy beside the log.
std::string HomeCataloguePath(const ProgramState& state);
// The catalogue in the root of the diskette in the drive of that letter.
std::string CatalogueIn(char letter);
