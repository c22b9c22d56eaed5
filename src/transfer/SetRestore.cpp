#include "transfer/SetRestore.h"

#include "drive/DosName.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

// The source's path from its drive's root by its own names ("Docs\Old\a b.txt").
std::string OwnPathOf(Dos& dos, const std::string& source) {
  const std::size_t root = source.find('\\');
  std::string own;
  for (std::size_t end = source.find('\\', root + 1); end != std::string::npos; end = source.find('\\', end + 1))
    own += dos.DirectoryOwnName(source.substr(0, end)) + '\\';
  return own + dos.OwnName(WithoutTrailingBlanks(source));
}

}  // namespace

void SetRestore::ReadCatalogue(char letter) {
  catalogue_.reset();
  bySize_.clear();
  const std::string path = std::string(1, letter) + ":\\" + CatalogueName;
  const std::optional<std::string> text =
      Trapped(state_, [&] { return state_.Dos.ReadWholeFile(path, MaxCatalogueBytes + 1); });
  if (!text) return;
  CatalogueReading reading = ParseCatalogue(*text);
  if (reading.Fault != CatalogueFault::None) {
    ShowStatus(state_, std::string("KORVANE.CAT not trusted: ") + CatalogueFaultText(reading.Fault));
    return;
  }
  catalogue_ = std::move(reading.Value);
  for (std::size_t i = 0; i < catalogue_->Rows.size(); ++i)
    if (catalogue_->Rows[i].Diskette == catalogue_->Diskette) bySize_.emplace(catalogue_->Rows[i].Size, i);
}

const CatalogueRow* SetRestore::RowOf(const std::string& source, std::uint64_t size) {
  if (!catalogue_) return nullptr;
  std::optional<std::string> own;
  const auto [first, last] = bySize_.equal_range(size);
  for (auto candidate = first; candidate != last; ++candidate) {
    const CatalogueRow& row = catalogue_->Rows[candidate->second];
    if (!own) own = Trapped(state_, [&] { return OwnPathOf(state_.Dos, source); });
    const std::string& path = row.Stored.empty() ? row.Path : row.Stored;
    if (*own == path || (own->size() > path.size() && own->ends_with(path) && (*own)[own->size() - path.size() - 1] == '\\'))
      return &row;
  }
  return nullptr;
}

const char* SetRestore::TakePart(const CatalogueRow& row, const std::string& source, const std::string& target,
                                 const CopyProgress& progress) {
  auto found = joined_.find(row.Path);
  if (row.Part == 1) {
    if (found != joined_.end()) joined_.erase(found);
    Joined fresh;
    fresh.joiner = Trapped(state_, [&] { return state_.Dos.BeginJoin(target); });
    if (!fresh.joiner) return "Target refused the name";
    found = joined_.emplace(row.Path, std::move(fresh)).first;
  } else if (found == joined_.end() || found->second.next != row.Part) {
    return "A part of a file whose parts before it are missing";
  }
  Joined& joined = found->second;
  if (Trapped(state_, [&] { return joined.joiner->Append(source, progress, &joined.sum); }) != FileResult::Done) {
    joined_.erase(found);
    return "Source file unreadable";
  }
  ++joined.next;
  if (row.Part < row.Parts) return nullptr;
  const bool whole = joined.sum.FinalHex() == row.WholeSha256;
  const std::size_t slash = row.Path.rfind('\\');
  const std::string own = slash == std::string::npos ? row.Path : row.Path.substr(slash + 1);
  const FileResult committed =
      whole ? Trapped(state_, [&] { return joined.joiner->Commit(row.Modified, own); }) : FileResult::Failed;
  joined_.erase(found);
  if (!whole) return "Verify failed: the parts joined differ from the catalogue";
  return committed == FileResult::Done ? nullptr : "Target refused the file";
}

std::vector<std::string> SetRestore::Unfinished() {
  std::vector<std::string> paths;
  for (const auto& [path, joined] : joined_) paths.push_back(path);
  joined_.clear();
  return paths;
}
