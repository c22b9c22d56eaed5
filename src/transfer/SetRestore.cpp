/*
 * Matches source files with the rows of a diskette's catalogue, joins files stored in parts and
 * works out which diskette to read next. ReadCatalogue comes first for each diskette: RowOf
 * searches the rows it indexed, and ReadWholeSet checks the set's listing against it. The first
 * match in RowOf also fixes root_, which lets NextNeeded rule out rows by branch. joined_ is kept
 * when another catalogue is read, so TakePart can go on with a file from one diskette to the next.
 */
#include "transfer/SetRestore.h"

#include <algorithm>

#include "drive/DosName.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "transfer/RunCatalogue.h"

namespace {

// The folders of a DOS path below its drive's root by their own names, each
// ended by a backslash: A:\DOCS\OLD\X gives Docs\Old\.
std::string OwnFolders(Dos& dos, const std::string& path) {
  std::string own;
  // The inner find skips the root's own backslash, so the first folder looked up is A:\DOCS, then
  // A:\DOCS\OLD. What follows the last backslash is left out.
  for (std::size_t end = path.find('\\', path.find('\\') + 1); end != std::string::npos; end = path.find('\\', end + 1))
    own += dos.DirectoryOwnName(path.substr(0, end)) + '\\';
  return own;
}

// The source's path from its drive's root by its own names: Docs\Old\a b.txt.
std::string OwnPathOf(Dos& dos, const std::string& source) {
  return OwnFolders(dos, source) + dos.OwnName(WithoutTrailingBlanks(source));
}

// Whether a file of the own name may be found by the pattern on a diskette:
// a DOS name is matched as it stands; of the alias of a long name only the
// extension and the first character are sure (the rest depends on its
// number and the names beside it).
bool MayBeFoundBy(const std::string& own, const std::string& pattern) {
  if (IsShortName(own)) return MatchesPattern(UpperAscii(own), pattern);
  const AliasBasis basis = AliasBasisOf(own);
  const std::string name = NameFields(AliasName(basis, 1)), wanted = NameFields(pattern);
  const auto same = [&](std::size_t i) { return wanted[i] == '?' || wanted[i] == name[i]; };
  if (!same(0)) return false;
  // Positions 8 to 10 are the extension. A mismatch at 1 to 7 is let pass, so a diskette may be
  // read for nothing but is not passed over on a guess.
  for (std::size_t i = 8; i < 11; ++i)
    if (!same(i)) return false;
  return true;
}

}  // namespace

void SetRestore::ReadCatalogue(char letter) {
  catalogue_.reset();
  // The index holds positions in catalogue_->Rows and must go together with them.
  bySize_.clear();
  catalogue_ = ReadCatalogueFile(state_, CatalogueIn(letter));
  if (!catalogue_) return;
  for (std::size_t i = 0; i < catalogue_->Rows.size(); ++i)
    if (catalogue_->Rows[i].Diskette == catalogue_->Diskette) bySize_.emplace(catalogue_->Rows[i].Size, i);
}

// The row returned lies inside catalogue_, so the pointer ends with the next ReadCatalogue.
const CatalogueRow* SetRestore::RowOf(const std::string& source, std::uint64_t size) {
  if (!catalogue_) return nullptr;
  std::optional<std::string> own;
  const auto [first, last] = bySize_.equal_range(size);
  for (auto candidate = first; candidate != last; ++candidate) {
    const CatalogueRow& row = catalogue_->Rows[candidate->second];
    // The own path is looked up once, and only when some row has the right size.
    if (!own) own = Trapped(state_, [&] { return OwnPathOf(state_.Dos, source); });
    const std::string& path = row.Stored.empty() ? row.Path : row.Stored;
    // The row's path must end the own path at a folder boundary: "Docs\a.txt" fits
    // "BK\Docs\a.txt", where index 13 - 10 - 1 = 2 is a backslash, but not "MyDocs\a.txt". The
    // front that is left, "BK\", becomes root_.
    if (*own == path || (own->size() > path.size() && own->ends_with(path) && (*own)[own->size() - path.size() - 1] == '\\')) {
      if (!root_) root_ = own->substr(0, own->size() - path.size());
      return &row;
    }
  }
  return nullptr;
}

const char* SetRestore::TakePart(const CatalogueRow& row, const std::string& source, const std::string& target,
                                 const CopyProgress& progress) {
  auto found = joined_.find(row.Path);
  if (row.Part == 1) {
    // Meeting part 1 again starts the file over and drops what was joined before.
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
    // A failed append may have left part of the data in the file and the sum, so the join cannot
    // go on.
    joined_.erase(found);
    return "Source file unreadable";
  }
  ++joined.next;
  // Of three parts, 1 and 2 return here; the third goes on to the check. A file of one part begins
  // and ends in the same call.
  if (row.Part < row.Parts) return nullptr;
  const bool whole = joined.sum.FinalHex() == row.WholeSha256;
  const std::size_t slash = row.Path.rfind('\\');
  const std::string own = slash == std::string::npos ? row.Path : row.Path.substr(slash + 1);
  const FileResult committed =
      whole ? Trapped(state_, [&] { return joined.joiner->Commit(row.Modified, own); }) : FileResult::Failed;
  // This ends the joined reference too; the results needed below were taken out before.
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

void SetRestore::ReadWholeSet(char letter, const std::vector<std::string>& branches) {
  // Cleared first, so that an early return leaves no listing and NextNeeded answers nullopt.
  wholeSet_.reset();
  branchOwnPaths_.clear();
  if (!catalogue_) return;
  std::optional<Catalogue> home = ReadCatalogueFile(state_, HomeCataloguePath(state_), true);
  if (!home || !SameSet(*home, *catalogue_) || home->State != CatalogueState::Complete) return;
  for (const std::string& branch : branches)
    branchOwnPaths_.push_back(Trapped(state_, [&] { return OwnFolders(state_.Dos, std::string(1, letter) + ':' + branch); }));
  wholeSet_ = std::move(home);
}

std::optional<int> SetRestore::NextNeeded(int after, const std::vector<std::string>& patterns) const {
  if (!wholeSet_) return std::nullopt;
  const auto mayBeTaken = [&](const CatalogueRow& row) {
    if (row.Diskette <= after) return false;
    const std::string& path = row.Stored.empty() ? row.Path : row.Stored;
    // Which branch holds it is sure only once the backup's own folder is known.
    if (root_) {
      const std::string whole = UpperAscii(*root_ + path);
      // An empty branch path, the root, is a prefix of every path and so excludes nothing.
      if (std::none_of(branchOwnPaths_.begin(), branchOwnPaths_.end(),
                       [&](const std::string& branch) { return whole.starts_with(UpperAscii(branch)); }))
        return false;
    }
    const std::string own = path.substr(path.rfind('\\') + 1);
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return MayBeFoundBy(own, pattern); });
  };
  const std::vector<int> holding = DiskettesHolding(*wholeSet_, mayBeTaken);
  // The first entry is taken as the next diskette, which relies on DiskettesHolding listing them
  // in ascending order.
  return holding.empty() ? 0 : holding.front();
}
