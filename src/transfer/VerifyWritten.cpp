#include "transfer/VerifyWritten.h"

#include <algorithm>
#include <string>

#include "dos/FileServices.h"
#include "shell/ErrorTrap.h"
#include "shell/NumberText.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"
#include "transfer/ErrorLog.h"
#include "transfer/RunCatalogue.h"
#include "transfer/TransferRun.h"

namespace {

// The sum of the file as its medium holds it; empty where it could not be
// read back whole.
std::string MediumSum(ProgramState& state, const std::string& target, const std::function<bool()>& stopAsked,
                      bool& stopped) {
  const std::optional<ResolvedPath> file = state.Dos.Drives().Resolve(target);
  Drive* drive = file ? state.Dos.Drives().Find(file->letter) : nullptr;
  if (drive == nullptr || file->path.empty()) return {};
  const ReadBackResult back = Trapped(state, [&] {
    return drive->ReadBackFromMedium(file->path, [&](std::uint64_t) { return !(stopped = stopAsked()); });
  });
  return back.outcome == ReadBackResult::Outcome::Read ? back.digest : std::string();
}

}  // namespace

std::vector<std::size_t> VerifyWritten(ProgramState& state, TransferRun& run, const std::function<bool()>& stopAsked) {
  std::vector<std::size_t> again;
  if (run.Written.empty()) return again;
  const std::string drive(1, run.Transfer.TargetLetter);
  Trapped(state, [&] { state.Dos.FlushDrive(drive); });
  ShowStatus(state, run.Transfer.DisketteTarget ? "Verifying diskette" + NumberText(run.DisketteNumber)
                                                : "Verifying the copies on drive " + drive + ":");
  const bool move = run.Transfer.TransferMode == TransferKind::Move;
  std::vector<std::size_t> dropped;  // catalogue rows of copies removed
  std::size_t done = 0;  // files read back, from the first
  bool stopped = false;
  for (; done < run.Written.size(); ++done) {
    const WrittenFile& file = run.Written[done];
    if (stopAsked()) break;
    const std::string sum = MediumSum(state, file.target, stopAsked, stopped);
    if (stopped) break;
    if (!sum.empty() && sum == file.sum) {
      if (file.catalogueRow) run.Catalogue.Rows[*file.catalogueRow].Verified = true;
      if (move && file.deleteSource) Trapped(state, [&] { return state.Dos.DeleteFile(WithTerminator(file.source)); });
      continue;
    }
    WriteErrorLogLine(state, std::string(move ? "Error moving " : "Error copying ") + file.source +
                                 "  Verify failed: " + file.target + (sum.empty() ? " could not be read back" : " differs"));
    Trapped(state, [&] { return state.Dos.DeleteFile(WithTerminator(file.target)); });
    if (file.catalogueRow) dropped.push_back(*file.catalogueRow);
    again.push_back(file.row);
  }
  // What was not read back stays to be read back at the next chance.
  run.Written.erase(run.Written.begin(), run.Written.begin() + static_cast<std::ptrdiff_t>(done));
  std::sort(dropped.rbegin(), dropped.rend());
  for (const std::size_t row : dropped) {
    run.Catalogue.Rows.erase(run.Catalogue.Rows.begin() + static_cast<std::ptrdiff_t>(row));
    for (WrittenFile& file : run.Written)
      if (file.catalogueRow && *file.catalogueRow > row) --*file.catalogueRow;
  }
  if (!dropped.empty()) RecountCatalogue(run);
  // The removals reach the medium with the flush before the next prompt or
  // at the end, as every other change does.
  std::sort(again.begin(), again.end());
  return again;
}
