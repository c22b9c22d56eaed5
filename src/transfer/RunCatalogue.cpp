/*
 * Builds the catalogue of a run in memory and writes it to the diskette and beside the log.
 * BeginCatalogue comes first, as it clears the rows; AddCatalogueRow then adds one for each copy.
 * Two running byte totals, for the set and for the current diskette, let CatalogueRoom size the
 * catalogue without building its text. WriteCatalogue decides by the same quarter rule which rows
 * the diskette gets.
 */
#include "transfer/RunCatalogue.h"

#include <random>

#include "dos/FileServices.h"
#include "shell/CommandLine.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"
#include "transfer/TransferRun.h"

void BeginCatalogue(TransferRun& run, const DosTime& now) {
  run.Catalogue = {};
  run.Catalogue.Version = ProgramVersion();
  std::random_device random;
  // The first draw is widened before the shift, so that it fills the upper half of the id and the
  // second the lower.
  run.Catalogue.SetId = (std::uint64_t{random()} << 32) ^ random();
  run.Catalogue.Started = now;
}

bool CatalogueOfTheWholeSet(const TransferRun& run, std::size_t rowBytes, std::uint64_t mediumBytes) {
  return CatalogueFrameBytes(run.Catalogue) + run.CatalogueRowBytes + rowBytes <= mediumBytes / 4;
}

std::uint64_t CatalogueRoom(const TransferRun& run, std::size_t rowBytes, std::uint64_t clusterBytes,
                            std::uint64_t mediumBytes) {
  const std::uint64_t bytes =
      CatalogueFrameBytes(run.Catalogue) + rowBytes +
      (CatalogueOfTheWholeSet(run, rowBytes, mediumBytes) ? run.CatalogueRowBytes : run.DisketteRowBytes);
  if (clusterBytes == 0) return bytes;
  // Rounds up to whole clusters: 1100 bytes in clusters of 512 give 1611 / 512 = 3 clusters, or
  // 1536 bytes. A cluster size of zero has left above, as it would divide by zero.
  return (bytes + clusterBytes - 1) / clusterBytes * clusterBytes;
}

std::size_t RowBytesBound(std::size_t sourcePathLength) {
  // The numbers, two sums, a time and the stored name beside the path.
  constexpr std::size_t Fixed = 256;
  // A source path of 20 bytes gives 256 + 4 * 275 = 1356. Too high a bound only leaves space
  // unused, while too low a one could leave the catalogue without room.
  return Fixed + 4 * (sourcePathLength + 255);
}

// Needed after rows or the diskette number change outside AddCatalogueRow, which only adds to the
// two totals.
void RecountCatalogue(TransferRun& run) {
  run.CatalogueRowBytes = run.DisketteRowBytes = 0;
  for (const CatalogueRow& row : run.Catalogue.Rows) {
    const std::size_t bytes = CatalogueRowBytes(row);
    run.CatalogueRowBytes += bytes;
    if (row.Diskette == run.DisketteNumber) run.DisketteRowBytes += bytes;
  }
}

void AddCatalogueRow(TransferRun& run, const Dos::CopyOutcome& outcome, const CopyFacts& facts) {
  CatalogueRow row;
  row.Diskette = run.DisketteNumber;
  row.Size = row.WholeSize = facts.bytes;
  if (facts.part > 0) {
    // The number of parts is not known yet, so the part's own number stands in for it, as its sum
    // does for the whole file's below.
    row.Part = row.Parts = facts.part;
    row.Offset = facts.offset;
    row.WholeSize = facts.wholeSize;
  }
  row.Modified = outcome.stamp;
  row.Sha256 = row.WholeSha256 = facts.sum;
  row.Path = facts.ownFolders + outcome.sourceName;
  if (outcome.renamed) row.Stored = facts.ownFolders + outcome.ownName;
  // Comes second so that the DOS name wins where a copy was both renamed and stripped of its long
  // name.
  if (outcome.lostLongName) row.Stored = facts.ownFolders + outcome.dosName;
  // Measured before the row is moved into the list, which leaves its strings unspecified.
  const std::size_t bytes = CatalogueRowBytes(row);
  run.CatalogueRowBytes += bytes;
  run.DisketteRowBytes += bytes;
  run.Catalogue.Rows.push_back(std::move(row));
}

void KeepCatalogueEntry(ProgramState& state, const TransferRun& run) {
  Trapped(state, [&] { return state.Dos.WriteWholeFile(CatalogueIn(run.Transfer.TargetLetter), {}, state.Console.device.Now()); });
}

bool WriteCatalogue(ProgramState& state, TransferRun& run, CatalogueState how, std::uint64_t mediumBytes,
                    bool onDiskette) {
  run.Catalogue.Diskette = run.DisketteNumber;
  run.Catalogue.State = how;
  run.Catalogue.DisketteCount = how == CatalogueState::Complete ? run.DisketteNumber : 0;
  const std::string text = CatalogueText(run.Catalogue);
  const DosTime now = state.Console.device.Now();
  const std::string path = CatalogueIn(run.Transfer.TargetLetter);
  std::string own;
  // No further row is to come, so the rule is asked with 0 bytes. The filtering works on a copy,
  // because the home drive still gets every row.
  if (onDiskette && !CatalogueOfTheWholeSet(run, 0, mediumBytes)) {
    Catalogue alone = run.Catalogue;
    std::erase_if(alone.Rows, [&](const CatalogueRow& row) { return row.Diskette != run.DisketteNumber; });
    own = CatalogueText(alone);
  }
  // An empty own text stands for the full one. The result is also false where onDiskette is false,
  // so it tells of a failure only when a diskette was to be written.
  const bool stored =
      onDiskette && Trapped(state, [&] { return state.Dos.WriteWholeFile(path, own.empty() ? text : own, now); });
  try {
    state.Dos.WriteWholeFile(HomeCataloguePath(state), text, now, true);
  } catch (const DeviceError&) {
    // The diskettes hold it; the home drive's copy is a convenience.
  }
  return stored;
}

std::string HomeCataloguePath(const ProgramState& state) { return state.HomeDrive.substr(0, 2) + CatalogueName; }

std::string CatalogueIn(char letter) { return std::string(1, letter) + ":\\" + CatalogueName; }

std::optional<Catalogue> ReadCatalogueFile(ProgramState& state, const std::string& path, bool besideLog,
                                           int holdSeconds) {
  // The extra byte tells a file of exactly MaxCatalogueBytes from a longer one.
  const std::optional<std::string> text =
      Trapped(state, [&] { return state.Dos.ReadWholeFile(path, MaxCatalogueBytes + 1, besideLog); });
  // Nothing to read is no fault, so no message is shown here.
  if (!text) return std::nullopt;
  CatalogueReading reading = ParseCatalogue(*text);
  if (reading.Fault == CatalogueFault::None) return std::move(reading.Value);
  const std::string told = std::string("KORVANE.CAT not trusted: ") + CatalogueFaultText(reading.Fault);
  if (holdSeconds > 0) {
    ShowMessage(state, told, holdSeconds);
  } else {
    ShowStatus(state, told);
  }
  return std::nullopt;
}
