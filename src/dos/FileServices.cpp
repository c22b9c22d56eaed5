/*
 * Carries out file requests given as DOS path text. The drive table resolves the text, the drive
 * found does the work, and its answer becomes a FileResult, an optional or a DeviceError. A search
 * is gathered whole into search_, which FindNextEntry then walks; several other calls drop it.
 * Copies and joins run from a reader to a writer block by block, with a stop check each round, and
 * count for nothing until the writer's Commit. lastCopy_ holds what is known of the latest
 * CopyFile, including the cause of a failure where it could be told.
 */
#include "dos/FileServices.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "drive/DeviceError.h"
#include "drive/DosName.h"
#include "dos/Printer.h"
#include "drive/StopRequest.h"
#include "dos/TextFiles.h"

// The entries a search admitted, held apart from the directory, so that deleting or creating files
// between two calls does not disturb the walk. next is the entry to hand out next; the one handed
// out last is at next - 1.
struct Dos::Search {
  std::vector<DirRecord> found;
  std::size_t next = 0;
};

namespace {

// The most bytes one round of the buffered copy asks for; copyBuffer_ must hold at least as many.
constexpr std::size_t CopyBlock = 2048;
// A copy the kernel makes goes in chunks of about KernelChunkTime each, so
// that typed keys, the figure and signals are looked at between them as
// often as in a copy through the buffer, whatever the medium's speed.
constexpr std::size_t FirstKernelChunk = 1 << 20, LeastKernelChunk = 64 << 10, MostKernelChunk = 16 << 20;
constexpr std::chrono::milliseconds KernelChunkTime{20};

// Aims the next chunk at about 20 ms. Over 40 ms halves it, down to 64 KiB; under 10 ms doubles
// it, up to 16 MiB. A full 1 MiB chunk done in 5 ms is followed by 2 MiB, one that took 50 ms by
// 512 KiB. A chunk that came back short does not grow the next, since its time says nothing of the
// full size.
std::size_t NextKernelChunk(std::size_t chunk, std::size_t copied, std::chrono::steady_clock::duration took) {
  if (took > 2 * KernelChunkTime) return std::max(chunk / 2, LeastKernelChunk);
  if (copied == chunk && took < KernelChunkTime / 2) return std::min(chunk * 2, MostKernelChunk);
  return chunk;
}

// The path before its terminating character 0; nullopt for an empty text or
// one without the terminator.
std::optional<std::string_view> BeforeTerminator(std::string_view text) {
  const std::size_t zero = text.find('\0');
  if (text.empty() || zero == std::string_view::npos) return std::nullopt;
  // A view into the caller's text, without the 0 and whatever follows it.
  return text.substr(0, zero);
}

// A text file's path: the terminator is optional.
std::string_view Unterminated(std::string_view text) { return text.substr(0, text.find('\0')); }

// "C:\DIR\*.TXT" into "C:\DIR\" and "*.TXT"; "C:*.*" into "C:" and "*.*".
std::pair<std::string_view, std::string> SplitLastPart(std::string_view path) {
  std::size_t cut = path.rfind('\\');
  if (cut != std::string_view::npos) {
    ++cut;
  } else {
    // Without a backslash a drive prefix is all there is of a directory: "C:X.TXT" is cut at 2,
    // "X.TXT" at 0. The empty directory text of the latter resolves to the current directory.
    cut = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  }
  return {path.substr(0, cut), WithoutTrailingBlanks(path.substr(cut))};
}

// Name is a field of exactly 12 characters: longer names are cut, shorter ones padded with blanks,
// which is why paths built from it carry blanks that have to be trimmed again.
void Fill(DirEntry& entry, const DirRecord& record) {
  entry.Name = record.name.substr(0, 12);
  entry.Name.resize(12, ' ');
  const DosTime& t = record.time;
  entry.DateText = StampDateText(t.month, t.day, t.year);
  entry.TimeText = StampTimeText(t.hour, t.minute);
  entry.Size = static_cast<std::int64_t>(record.size);
  entry.Attribute = record.attribute;
  entry.Month = static_cast<std::int16_t>(t.month);
  entry.Day = static_cast<std::int16_t>(t.day);
  // Counted from 1900, so 2005 is stored as 105.
  entry.Year = static_cast<std::int16_t>(t.year - 1900);
  entry.Hour = static_cast<std::int16_t>(t.hour);
  entry.Minute = static_cast<std::int16_t>(t.minute);
}

// Two digits of a stamp text as the file system's service reads them.
int StampField(std::string_view text, std::size_t at) {
  // The low four bits of an ASCII digit are its value: "47" gives 4 * 10 + 7. Other characters are
  // not refused and can give up to 165, so the caller checks the range. text must reach to at + 1.
  return (text[at] & 15) * 10 + (text[at + 1] & 15);
}

// A two-digit year as a DOS date holds it: 80..99 are 1980..1999, 00..79 2000..2079.
int StampYear(int yy) { return yy >= 80 ? 1900 + yy : 2000 + yy; }

// The one DOS name a pattern without wildcards finds, when it is one.
std::optional<std::string> ExactName(std::string_view pattern) {
  if (pattern.empty() || pattern.find_first_of("*?") != std::string_view::npos) return std::nullopt;
  // Eight characters of name, then the extension. Each is trimmed by itself, and the dot is added
  // only before a non-empty extension, so that the result is spelled as a directory record's name
  // is and can be compared with it.
  const std::string fields = NameFields(pattern);
  std::string name = WithoutTrailingBlanks(fields.substr(0, 8));
  const std::string extension = WithoutTrailingBlanks(fields.substr(8));
  if (!extension.empty()) name += "." + extension;
  if (!IsShortName(name)) return std::nullopt;
  return name;
}

// The entries of the directory a search path names that its last part and
// the mask admit, in the file system's order; nullopt (with the result)
// when the directory is not there.
std::optional<std::vector<DirRecord>> Matching(DriveTable& drives, std::string_view path, int mask, FileResult& error) {
  const auto [directoryText, pattern] = SplitLastPart(path);
  const std::optional<ResolvedPath> directory = drives.Resolve(directoryText);
  Drive* drive = directory ? drives.Find(directory->letter) : nullptr;
  std::optional<std::vector<DirRecord>> records;
  if (drive) {
    // A search for one name looks up that name alone; one for a pattern
    // looks only at the entries whose names match it.
    const std::optional<std::string> exact = ExactName(pattern);
    // Without an exact name there are two cases: an empty pattern lists the directory merely to
    // learn whether it is there, any other is passed on in upper case.
    records = exact ? drive->ListEntry(directory->path, *exact)
                    : pattern.empty() ? drive->ListDirectory(directory->path)
                                      : drive->ListEntry(directory->path, UpperAscii(pattern));
  }
  if (!records) {
    error = FileResult::PathNotFound;
    return std::nullopt;
  }
  std::vector<DirRecord> found;
  // An empty pattern admits nothing, so a path ending in a backslash gives FileNotFound when the
  // directory exists and PathNotFound when it does not.
  if (!pattern.empty()) {
    for (DirRecord& record : *records) {
      // The drive was given no mask, so attributes are judged here, and the name is matched again
      // against the pattern as the caller wrote it.
      if (AdmittedBy(record.attribute, mask) && MatchesPattern(record.name, pattern)) {
        found.push_back(std::move(record));
      }
    }
  }
  // An empty list is still returned with FileNotFound: callers go by the error, not by whether
  // there is a list.
  error = found.empty() ? FileResult::FileNotFound : FileResult::Done;
  return found;
}

// The entry of a file's directory that bears its DOS name, if any.
std::optional<DirRecord> EntryOf(Drive& drive, const DosPath& file) {
  // file must have at least one part, as its last is taken off to get the directory; callers turn
  // away the root first.
  const std::optional<std::vector<DirRecord>> records =
      drive.ListEntry(DosPath(file.begin(), file.end() - 1), file.back());
  if (records) {
    for (const DirRecord& record : *records)
      if (record.name == file.back()) return record;
  }
  return std::nullopt;
}

// For use straight after a failed OpenRead: the drive's refusal is looked at before EntryOf calls
// the drive again. A file still listed is there but cannot be read; one no longer listed went away
// after it was found.
CopyFailure WhyNotRead(Drive& drive, const DosPath& file) {
  if (drive.LastRefusal() == Refusal::Link) return CopyFailure::Link;
  return EntryOf(drive, file) ? CopyFailure::SourceUnreadable : CopyFailure::SourceVanished;
}

CopyFailure WhyNotCreated(Drive& drive, const DosPath& file) {
  if (drive.LastRefusal() == Refusal::Link) return CopyFailure::Link;
  if (drive.LastRefusal() == Refusal::Name) return CopyFailure::TargetName;
  // An existing entry needs no new slot, so a full directory is considered only when there is
  // none. The directory bit is tested first: a read-only directory is reported as a directory.
  if (const std::optional<DirRecord> entry = EntryOf(drive, file)) {
    if (entry->attribute & SearchAttributes::Directory) return CopyFailure::TargetDirectory;
    if (entry->attribute & SearchAttributes::ReadOnly) return CopyFailure::TargetReadOnly;
    return CopyFailure::Unknown;
  }
  return drive.DirectoryFull(DosPath(file.begin(), file.end() - 1)) ? CopyFailure::TargetDirectoryFull
                                                                     : CopyFailure::Unknown;
}

}  // namespace

Dos::Dos(DriveTable& drives) : drives_(drives) {}
Dos::~Dos() = default;

// Brackets a run of work on every lettered drive: the constructor begins the steps, the destructor
// ends them, also when an exception such as a device error leaves the scope. Drives must not be
// mounted or replaced meanwhile, or one would get an EndSteps without its BeginSteps.
Dos::Steps::Steps(Dos& dos) : dos_(dos) {
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (Drive* drive = dos_.drives_.Find(letter)) drive->BeginSteps();
}

Dos::Steps::~Steps() {
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (Drive* drive = dos_.drives_.Find(letter)) drive->EndSteps();
}

FileResult Dos::FindFirstEntry(DirEntry& entry, std::string_view path, int mask) {
  CheckStop();  // searches run in long loops
  const std::optional<std::string_view> text = BeforeTerminator(path);
  if (!text) return FileResult::Failed;
  // Dropped before the new search, so that after a failed one FindNextEntry answers NoMoreFiles
  // and does not go on with the older list. A path without its terminator has returned above and
  // leaves the earlier search in place.
  search_.reset();
  FileResult error = FileResult::Done;
  std::optional<std::vector<DirRecord>> found = Matching(drives_, *text, mask, error);
  if (error != FileResult::Done) return error;
  search_ = std::make_unique<Search>();
  // Done means at least one entry was found, so the FindNextEntry below always has one to fill in.
  search_->found = std::move(*found);
  return FindNextEntry(entry);
}

FileResult Dos::FindNextEntry(DirEntry& entry) {
  if (!search_ || search_->next >= search_->found.size()) return FileResult::NoMoreFiles;
  // next moves on with the entry handed out; FoundIdentity counts on finding it one place back.
  Fill(entry, search_->found[search_->next++]);
  return FileResult::Done;
}

std::optional<FileIdentity> Dos::IdentityOf(const DirRecord& record) {
  // An inode of 0 marks a record without a host file behind it, which has nothing to be identified
  // by.
  if (record.hostInode == 0) return std::nullopt;
  return FileIdentity{record.hostDevice, record.hostInode, {}};
}

std::optional<FileIdentity> Dos::FoundIdentity() const {
  if (!search_ || search_->next == 0) return std::nullopt;
  return IdentityOf(search_->found[search_->next - 1]);
}

void Dos::FillEntry(DirEntry& entry, const DirRecord& record) { Fill(entry, record); }

// Sorts the patterns by how they can be looked up. Of "A.TXT", "*.C" and "SUB\X", number 0 goes
// into byName_, number 1 into matched_, and number 2, lying in another directory, into neither.
// wanted_ is the same choice in the form the drive is asked with. Pattern numbers are places in
// patterns_ and stay fixed, as results are reported by them.
Dos::FolderPatterns::FolderPatterns(const std::vector<std::string>& patterns) {
  for (const std::string& text : patterns) {
    Pattern pattern;
    // Behind a directory ending in its separator, as SplitLastPart splits.
    pattern.apart = text.find('\\') != std::string::npos;
    pattern.last = WithoutTrailingBlanks(text);
    if (!pattern.apart && !pattern.last.empty()) pattern.name = ExactName(pattern.last);
    patterns_.push_back(std::move(pattern));
  }
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    const Pattern& pattern = patterns_[i];
    if (pattern.apart || pattern.last.empty()) continue;
    if (pattern.name) {
      wanted_.names.insert(*pattern.name);
      byName_[*pattern.name].push_back(i);
    } else {
      matched_.push_back(i);
    }
  }
  // Same order as matched_, entry for entry: Drop removes from both at one offset.
  for (const std::size_t i : matched_) wanted_.patterns.push_back(UpperAscii(patterns_[i].last));
}

// Takes a pattern out of later searches. Its place in patterns_ stays, so the numbers of the
// others remain valid.
void Dos::FolderPatterns::Drop(std::size_t i) {
  Pattern& pattern = patterns_[i];
  // A second drop has to stop here: the number is no longer in matched_, and erasing at its end is
  // undefined.
  if (pattern.dropped) return;
  pattern.dropped = true;
  if (pattern.apart || pattern.last.empty()) return;
  if (pattern.name) {
    std::vector<std::size_t>& numbers = byName_[*pattern.name];
    std::erase(numbers, i);
    // Several patterns may give the same name. With numbers 0 and 3 both for A.TXT, dropping 0
    // leaves 3, and the name must still be asked for.
    if (numbers.empty()) {
      byName_.erase(*pattern.name);
      wanted_.names.erase(*pattern.name);
    }
    return;
  }
  const auto at = std::find(matched_.begin(), matched_.end(), i);
  // The offset is taken from at, so this comes before matched_ is changed and at becomes invalid.
  // With matched_ holding 1, 4 and 6, dropping 4 removes offset 1 from both.
  wanted_.patterns.erase(wanted_.patterns.begin() + (at - matched_.begin()));
  matched_.erase(at);
}

// Searches one directory for many patterns with a single listing. The directory text must end
// where a file name can follow: "C:\DIR\" and "C:" do, while "C:\DIR" with an X added splits after
// "C:\" and gives nullopt. So do a text that does not resolve and a directory the drive cannot
// list.
std::optional<Dos::FolderMatches> Dos::SearchFolder(std::string_view directory, const FolderPatterns& patterns) {
  CheckStop();
  search_.reset();
  // A directory that a search path's last part does not simply follow.
  if (SplitLastPart(std::string(directory) + "X").first != directory) return std::nullopt;
  const std::optional<ResolvedPath> resolved = drives_.Resolve(directory);
  Drive* drive = resolved ? drives_.Find(resolved->letter) : nullptr;
  if (drive == nullptr) return std::nullopt;
  const std::size_t count = patterns.patterns_.size();
  FolderMatches matches{{}, std::vector<std::vector<std::size_t>>(count), std::vector<bool>(count)};
  for (std::size_t i = 0; i < count; ++i) {
    // Marks the patterns this search does not answer, so that the caller can look them up one by
    // one; dropped ones are left out.
    matches.apart[i] = patterns.patterns_[i].apart && !patterns.patterns_[i].dropped;
  }
  // With nothing to look for the drive is not asked, so a missing directory then gives empty
  // matches and not nullopt.
  if (!patterns.wanted_.names.empty() || !patterns.wanted_.patterns.empty()) {
    std::optional<std::vector<DirRecord>> records = drive->ListEntries(resolved->path, patterns.wanted_);
    if (!records) return std::nullopt;
    matches.records = std::move(*records);
  }
  // Each entry found, in the directory's order, for each pattern finding it.
  for (std::size_t r = 0; r < matches.records.size(); ++r) {
    const DirRecord& record = matches.records[r];
    // The same test as a FindFirstEntry with mask 0.
    if (!AdmittedBy(record.attribute, 0)) continue;
    if (const auto named = patterns.byName_.find(record.name); named != patterns.byName_.end()) {
      for (const std::size_t i : named->second) matches.found[i].push_back(r);
    }
    // A record can answer several patterns: with "A.TXT" and "*.TXT", the place of A.TXT in
    // records goes into both lists.
    for (const std::size_t i : patterns.matched_) {
      if (MatchesPattern(record.name, patterns.patterns_[i].last)) matches.found[i].push_back(r);
    }
  }
  return matches;
}

FileResult Dos::FileExists(std::string_view path) {
  // A running search ends here even when the path is then refused for want of its terminator.
  search_.reset();
  const std::optional<std::string_view> text = BeforeTerminator(path);
  if (!text) return FileResult::Failed;
  FileResult error = FileResult::Done;
  // The list is thrown away; the error alone tells whether an entry was admitted.
  Matching(drives_, *text, SearchAttributes::Archive, error);
  return error == FileResult::Done ? FileResult::Done : FileResult::Failed;
}

std::optional<FileIdentity> Dos::Identity(std::string_view path) {
  const std::optional<ResolvedPath> file = drives_.Resolve(Unterminated(path));
  // An empty path is the drive's root, which is no file.
  if (!file || file->path.empty()) return std::nullopt;
  // Find cannot give null here, because Resolve refuses letters without a drive. The other calls
  // that use a resolved letter unchecked rest on the same rule.
  return drives_.Find(file->letter)->Identity(file->path);
}

// The long name is asked of an open reader. When the file cannot be opened the DOS name comes back
// just as when it has no long name, so an answer does not prove that the file exists.
std::string Dos::OwnName(std::string_view path) {
  const std::optional<ResolvedPath> file = drives_.Resolve(Unterminated(path));
  if (!file || file->path.empty()) return {};
  const std::unique_ptr<FileReader> reader = drives_.Find(file->letter)->OpenRead(file->path);
  std::string name = reader ? reader->LongName() : std::string();
  return name.empty() ? file->path.back() : name;
}

// The path is resolved as it stands: a terminating 0 would become part of the last name, so it
// must come without one.
std::string Dos::DirectoryOwnName(std::string_view path) {
  const std::optional<ResolvedPath> directory = drives_.Resolve(path);
  if (!directory || directory->path.empty()) return {};
  const std::string name = drives_.Find(directory->letter)->DirectoryOwnName(directory->path);
  return name.empty() ? directory->path.back() : name;
}

std::vector<std::string> Dos::LinkLoops(std::string_view directory) {
  // A directory that does not resolve gives the same empty list as one without loops.
  const std::optional<ResolvedPath> resolved = drives_.Resolve(directory);
  Drive* drive = resolved ? drives_.Find(resolved->letter) : nullptr;
  return drive == nullptr ? std::vector<std::string>() : drive->LinkLoops(resolved->path);
}

std::optional<std::string> Dos::MakeNamedDirectory(std::string_view parent, const std::string& dosName,
                                                   const std::string& ownName) {
  const std::optional<ResolvedPath> directory = drives_.Resolve(parent);
  if (!directory) return std::nullopt;
  return drives_.Find(directory->letter)->MakeNamedDirectory(directory->path, dosName, ownName);
}

FileResult Dos::DeleteFile(std::string_view path) {
  const std::optional<std::string_view> text = BeforeTerminator(path);
  if (!text) return FileResult::Failed;
  const std::optional<ResolvedPath> file = drives_.Resolve(*text);
  if (!file || file->path.empty()) return FileResult::Failed;
  // The drive's reasons are folded into Failed; callers learn just whether the file is gone.
  return drives_.Find(file->letter)->Delete(file->path) == FileResult::Done ? FileResult::Done : FileResult::Failed;
}

FileResult Dos::RemoveDirectory(std::string_view path) {
  const std::optional<ResolvedPath> directory = drives_.Resolve(Unterminated(path));
  if (!directory || directory->path.empty()) return FileResult::Failed;
  return drives_.Find(directory->letter)->RemoveDirectory(directory->path) == FileResult::Done ? FileResult::Done
                                                                                       : FileResult::Failed;
}

bool Dos::DirectoryExists(std::string_view path) {
  const std::optional<std::string_view> text = BeforeTerminator(path);
  if (!text) return false;
  char letter = drives_.CurrentDrive();
  std::string_view rest = *text;
  if (path.size() >= 3 && path[1] == ':') {
    letter = path[0];
    // path counts its terminator, so three characters may be "C:" and the 0, which leaves rest
    // empty. The min keeps substr within range when the 0 is the very first character and text is
    // empty.
    rest = text->substr(std::min<std::size_t>(2, text->size()));
  }
  // A bare drive is no directory: changing to an empty path fails.
  if (rest.empty() || drives_.Find(letter) == nullptr) return false;
  // The letter is put back in front, so a relative rest is taken from that drive's own current
  // directory: "D:SUB" starts from the one of D:, whichever drive is current.
  const std::optional<ResolvedPath> directory = drives_.Resolve(std::string{letter, ':'} + std::string(rest));
  return directory && drives_.Find(directory->letter)->ListSubdirectories(directory->path);
}

// A letter without a drive leaves the current drive as it was, and nothing reports it.
void Dos::SelectDrive(std::string_view drive) {
  // Lower-case letters name no drive here, as the system's service sees them.
  if (!drive.empty() && drive[0] >= 'A' && drive[0] <= 'Z') drives_.SetCurrentDrive(drive[0]);
}

std::int64_t Dos::FreeBytes(std::string_view drive) {
  if (drive.empty()) return -1;
  // '@' stands for the current drive. -1 means no such drive, as 0 is the honest answer for a full
  // one. Lower-case letters get -1 too, whereas FreeSpaceFigures takes either case.
  const char letter = drive[0] == '@' ? drives_.CurrentDrive() : drive[0];
  if (letter < 'A' || letter > 'Z') return -1;
  Drive* found = drives_.Find(letter);
  if (found == nullptr) return -1;
  return static_cast<std::int64_t>(found->Space().freeBytes);
}

void Dos::FreeSpaceFigures(std::string_view drive, int& sectorsPerCluster, int& freeClusters,
                           int& bytesPerSector) {
  Drive* found = nullptr;
  if (!drive.empty()) found = drives_.Find(drive[0] == '@' ? drives_.CurrentDrive() : drive[0]);
  if (found == nullptr) {
    // -1 is the sign of failure; with the other two at 0, a product of the three comes to 0 free
    // bytes.
    sectorsPerCluster = -1;
    freeClusters = 0;
    bytesPerSector = 0;
    return;
  }
  const ClusterFigures figures = found->Figures();
  sectorsPerCluster = figures.sectorsPerCluster;
  freeClusters = figures.freeClusters;
  bytesPerSector = figures.bytesPerSector;
}

FileResult Dos::PrinterReady() { return PrinterAccepts(drives_.printer) ? FileResult::Done : FileResult::Failed; }

// Copies a file, or the part of it that range names. The source is opened before the target is
// created, so a source that cannot be read leaves an existing target alone. Any return or
// exception before Commit gives the writer up. When the result is Failed, lastCopy_.failure tells
// the cause if one was found; digests may then hold bytes that were never stored and must be
// discarded.
FileResult Dos::CopyFile(std::string_view source, std::string_view target, const CopyProgress& progress,
                  Sha256* digest, const CopyRange& range) {
  const std::optional<std::string_view> sourceText = BeforeTerminator(source);
  const std::optional<std::string_view> targetText = BeforeTerminator(target);
  // Cleared before the first return, so that no caller takes an earlier copy's details for this
  // one's.
  lastCopy_ = {};
  if (!sourceText || !targetText) return FileResult::Failed;
  const std::optional<ResolvedPath> from = drives_.Resolve(*sourceText);
  const std::optional<ResolvedPath> to = drives_.Resolve(*targetText);
  if (!from || !to || from->path.empty() || to->path.empty()) return FileResult::Failed;
  Drive& sourceDrive = *drives_.Find(from->letter);
  Drive& targetDrive = *drives_.Find(to->letter);

  std::unique_ptr<FileReader> reader = sourceDrive.OpenRead(from->path);
  if (!reader) {
    lastCopy_.failure = WhyNotRead(sourceDrive, from->path);
    return FileResult::Failed;
  }
  // Creating the target would empty the source when both name one file.
  const FileIdentity read = reader->Identity();
  // A writer given up without Commit removes the partial target.
  std::unique_ptr<FileWriter> writer = targetDrive.Create(to->path, &read);
  if (!writer) {
    lastCopy_.failure = WhyNotCreated(targetDrive, to->path);
    return FileResult::Failed;
  }
  // Offset 1000 with length 500 copies bytes 1000 to 1499. The bytes passed over reach neither
  // digest.
  if (range.offset > 0 && !reader->Skip(range.offset)) {
    lastCopy_.failure = CopyFailure::SourceUnreadable;
    return FileResult::Failed;
  }
  std::uint64_t copied = 0;
  // Bytes the kernel moves never pass through copyBuffer_, so a copy with a digest to feed has to
  // take the buffered way.
  bool inKernel = digest == nullptr && range.whole == nullptr;
  std::size_t chunk = FirstKernelChunk;
  while (copied < range.length) {
    CheckStop();
    long got = 0;
    const std::uint64_t left = range.length - copied;
    if (inKernel) {
      const auto began = std::chrono::steady_clock::now();
      got = writer->CopyFrom(*reader, static_cast<std::size_t>(std::min<std::uint64_t>(chunk, left)));
      // Looked at before the sign of got, so that the answer is not taken for a failure. copied
      // has not moved, and the next round asks for the same bytes through the buffer.
      if (got == FileWriter::NoKernelCopy) {
        inKernel = false;
        continue;
      }
      if (got < 0) return FileResult::Failed;
      // The source ended before range.length was reached. That is no error: a length beyond the
      // end means up to the end.
      if (got == 0) break;
      chunk = NextKernelChunk(chunk, static_cast<std::size_t>(got), std::chrono::steady_clock::now() - began);
    } else {
      got = reader->Read(copyBuffer_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(CopyBlock, left)));
      if (got < 0) {
        lastCopy_.failure = CopyFailure::SourceUnreadable;
        return FileResult::Failed;
      }
      if (got == 0) break;
      if (digest) digest->Update(copyBuffer_.data(), static_cast<std::size_t>(got));
      if (range.whole) range.whole->Update(copyBuffer_.data(), static_cast<std::size_t>(got));
      if (const long stored = writer->Write(copyBuffer_.data(), static_cast<std::size_t>(got)); stored != got) {
        // A short count means the target had no room for the rest. A negative one is some other
        // failure and leaves the cause unset.
        if (stored >= 0) lastCopy_.failure = CopyFailure::TargetFull;
        return FileResult::Failed;
      }
    }
    copied += static_cast<std::uint64_t>(got);
    // Told the total so far, not the size of the block; answering false abandons the copy and with
    // it the target.
    if (progress && !progress(copied)) return FileResult::Failed;
  }
  // The target carries the source's own name where its drive can store it
  // (and where it is the source's name: not in a copy under another name).
  const std::string name = range.ownName.empty() ? reader->LongName() : range.ownName;
  lastCopy_.sourceName = name.empty() ? from->path.back() : name;
  lastCopy_.dosName = to->path.back();
  // Must come before Commit. Copying A.TXT to A.TXT hands on the long name, A.TXT to B.TXT does
  // not, and then nothing counts as lost.
  if (!name.empty() && from->path.back() == to->path.back()) lastCopy_.lostLongName = !writer->SetLongName(name);
  lastCopy_.stamp = reader->Stamp();
  // Compared before Commit, so that a copy that differs is never kept. The digest is not restarted
  // here: what the caller fed it beforehand counts towards the expected value. Without a digest,
  // expected is not looked at.
  if (digest && !range.expected.empty() && digest->SoFarHex() != range.expected) {
    lastCopy_.failure = CopyFailure::Differs;
    return FileResult::Failed;
  }
  if (!writer->Commit(lastCopy_.stamp)) return FileResult::Failed;
  // The writer may have stored the file under other names than those asked for, so the names
  // recorded above are replaced by the real ones.
  if (const std::optional<FileWriter::StoredNames> stored = writer->Renamed()) {
    lastCopy_.dosName = stored->dosName;
    lastCopy_.ownName = stored->ownName;
    // Under a fresh DOS name alone it keeps its own name.
    lastCopy_.renamed = stored->ownName != lastCopy_.sourceName;
  }
  return FileResult::Done;
}

namespace {

// Joins several sources into one target through a single writer: Append once for each part, in
// order, then Commit once. After Commit writer_ is null and both calls answer Failed. Destroying
// the joiner without Commit gives the writer up. The drive table is held by reference and must
// outlive it.
class PartJoiner : public Dos::Joiner {
 public:
  PartJoiner(DriveTable& drives, std::unique_ptr<FileWriter> writer) : drives_(drives), writer_(std::move(writer)) {}

  FileResult Append(std::string_view source, const CopyProgress& progress, Sha256* digest) override {
    const std::optional<ResolvedPath> from = drives_.Resolve(Unterminated(source));
    if (!from || from->path.empty() || !writer_) return FileResult::Failed;
    const std::unique_ptr<FileReader> reader = drives_.Find(from->letter)->OpenRead(from->path);
    if (!reader) return FileResult::Failed;
    // Counts this source alone, so progress starts again from 0 with every part.
    std::uint64_t copied = 0;
    while (true) {
      CheckStop();
      const long got = reader->Read(buffer_.data(), buffer_.size());
      if (got < 0) return FileResult::Failed;
      // The end of the source is success, so an empty part adds nothing and is Done.
      if (got == 0) return FileResult::Done;
      if (digest) digest->Update(buffer_.data(), static_cast<std::size_t>(got));
      // A failure midway leaves earlier blocks of this source in the target, so the caller must
      // not go on to Commit.
      if (writer_->Write(buffer_.data(), static_cast<std::size_t>(got)) != got) return FileResult::Failed;
      copied += static_cast<std::uint64_t>(got);
      if (progress && !progress(copied)) return FileResult::Failed;
    }
  }

  FileResult Commit(const DosTime& stamp, const std::string& ownName) override {
    if (!writer_) return FileResult::Failed;
    // Must come before Commit. A name the drive cannot store does not fail the join.
    if (!ownName.empty()) writer_->SetLongName(ownName);
    const bool committed = writer_->Commit(stamp);
    // Let go in either case: a failed Commit cannot be tried again on the same joiner.
    writer_.reset();
    return committed ? FileResult::Done : FileResult::Failed;
  }

 private:
  DriveTable& drives_;
  std::unique_ptr<FileWriter> writer_;
  std::array<std::uint8_t, 64 * 1024> buffer_{};
};

}  // namespace

std::unique_ptr<Dos::Joiner> Dos::BeginJoin(std::string_view target) {
  const std::optional<ResolvedPath> to = drives_.Resolve(Unterminated(target));
  if (!to || to->path.empty()) return nullptr;
  // The sources are not known yet, so no identity can be spared as in CopyFile: the target must
  // not be one of the parts.
  std::unique_ptr<FileWriter> writer = drives_.Find(to->letter)->Create(to->path);
  if (!writer) return nullptr;
  return std::make_unique<PartJoiner>(drives_, std::move(writer));
}

void Dos::FlushDrive(std::string_view drive) {
  if (drive.empty()) return;
  if (Drive* found = drives_.Find(drive[0] == '@' ? drives_.CurrentDrive() : drive[0])) found->Flush();
}

FileResult Dos::ReadVolumeLabel(std::string& label) {
  search_.reset();
  // label is a field the caller provides: its first 11 characters are overwritten and the rest
  // stays. "WORK" arrives followed by seven blanks.
  if (label.size() < 11) return FileResult::Failed;
  Drive* drive = drives_.Find(drives_.CurrentDrive());
  if (drive == nullptr) return FileResult::Failed;
  std::optional<std::string> volume = drive->VolumeLabel();
  if (!volume) return FileResult::Failed;
  volume->resize(11, ' ');
  label.replace(0, 11, *volume);
  return FileResult::Done;
}

FileResult Dos::SetFileStamp(std::string_view path, std::string_view timeText, std::string_view dateText) {
  const std::optional<std::string_view> text = BeforeTerminator(path);
  if (!text || timeText.size() < 5 || dateText.size() < 8) return FileResult::Failed;
  DosTime stamp;
  // Fields are read by place, whatever separates them: "14:35:27" and "03-09-87" give 14:35:26 on
  // 9 March 1987. A time without seconds counts as 0 seconds.
  stamp.hour = StampField(timeText, 0);
  stamp.minute = StampField(timeText, 3);
  stamp.second = timeText.size() >= 8 ? StampField(timeText, 6) : 0;
  stamp.month = StampField(dateText, 0);
  stamp.day = StampField(dateText, 3);
  stamp.year = StampYear(StampField(dateText, 6));
  stamp.second -= stamp.second % 2;  // the file system keeps two-second steps
  // Masked digits cannot be negative, so zero matters just for month and day. Texts that are not
  // digits are caught here when they leave the range.
  if (stamp.month < 1 || stamp.month > 12 || stamp.day < 1 || stamp.day > 31 || stamp.hour > 23 ||
      stamp.minute > 59 || stamp.second > 59) {
    return FileResult::Failed;
  }
  const std::optional<ResolvedPath> file = drives_.Resolve(*text);
  if (!file) return FileResult::PathNotFound;
  if (file->path.empty()) return FileResult::FileNotFound;
  // The drive's own result is passed on, not folded into Failed as in DeleteFile.
  return drives_.Find(file->letter)->SetStamp(file->path, stamp);
}

std::unique_ptr<TextFileReader> Dos::OpenTextFile(std::string_view path) {
  const std::optional<ResolvedPath> file = drives_.Resolve(Unterminated(path));
  if (!file || file->path.empty()) throw DeviceError(file ? DosError::FileNotFound : DosError::PathNotFound, std::string(Unterminated(path)));
  Drive& drive = *drives_.Find(file->letter);
  if (std::unique_ptr<FileReader> reader = drive.OpenRead(file->path)) return MakeTextReader(std::move(reader));
  // The open failed without a reason, so the directory is listed to find the error number: no
  // directory is PathNotFound, a name that is listed is PathFileAccess, and otherwise the file is
  // not there.
  const std::optional<std::vector<DirRecord>> siblings =
      drive.ListDirectory(DosPath(file->path.begin(), file->path.end() - 1));
  if (!siblings) throw DeviceError(DosError::PathNotFound, std::string(Unterminated(path)));
  for (const DirRecord& record : *siblings) {
    if (record.name == file->path.back()) throw DeviceError(DosError::PathFileAccess, std::string(Unterminated(path)));
  }
  throw DeviceError(DosError::FileNotFound, std::string(Unterminated(path)));
}

std::unique_ptr<TextFileWriter> Dos::CreateTextFile(std::string_view path) {
  const std::optional<ResolvedPath> file = drives_.Resolve(Unterminated(path));
  if (!file) throw DeviceError(DosError::PathNotFound, std::string(Unterminated(path)));
  // The root exists but cannot be written as a file, hence an access error and not a missing path.
  if (file->path.empty()) throw DeviceError(DosError::PathFileAccess, std::string(Unterminated(path)));
  return CreateTextFileOn(*drives_.Find(file->letter), file->path, Unterminated(path));
}

std::string Dos::StartFolderName(std::string_view path) {
  const std::string_view text = Unterminated(path);
  // Drive and directories are cut off: "D:\LOGS\run.log" and "D:run.log" both give "RUN.LOG".
  const std::size_t cut = text.find_last_of(":\\");
  return UpperAscii(cut == std::string_view::npos ? text : text.substr(cut + 1));
}

std::unique_ptr<TextFileWriter> Dos::CreateLogFile(std::string_view path) {
  Drive* folder = drives_.StartFolder();
  if (folder == nullptr) return CreateTextFile(path);
  // In the start folder the log keeps just its name; the drive and directory given in path play no
  // part.
  const std::string name = StartFolderName(path);
  return CreateTextFileOn(*folder, DosPath{name}, name);
}

// Reads at most the given number of bytes; a longer file is cut there without a sign. A read error
// gives nullopt even after some bytes came in, so a partial text is never passed off as the whole.
std::optional<std::string> Dos::ReadWholeFile(std::string_view path, std::size_t most, bool besideLog) {
  const std::optional<std::pair<Drive*, DosPath>> file = WholeFilePlace(path, besideLog);
  if (!file) return std::nullopt;
  const std::unique_ptr<FileReader> reader = file->first->OpenRead(file->second);
  if (!reader) return std::nullopt;
  std::string bytes;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  while (bytes.size() < most) {
    // With most at 100000 the reads ask for 65536 and then at most 34464 bytes.
    const long got = reader->Read(buffer.data(), std::min(buffer.size(), most - bytes.size()));
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got));
  }
  return bytes;
}

// Chooses where ReadWholeFile and WriteWholeFile work. With besideLog and a start folder it names
// the place as CreateLogFile does, so the file lies next to the log; without a start folder the
// path is resolved as usual. The drive stays owned by the table.
std::optional<std::pair<Drive*, DosPath>> Dos::WholeFilePlace(std::string_view path, bool besideLog) {
  if (Drive* folder = besideLog ? drives_.StartFolder() : nullptr) return std::pair{folder, DosPath{StartFolderName(path)}};
  const std::optional<ResolvedPath> resolved = drives_.Resolve(Unterminated(path));
  if (!resolved || resolved->path.empty()) return std::nullopt;
  return std::pair{drives_.Find(resolved->letter), resolved->path};
}

bool Dos::WriteWholeFile(std::string_view path, std::string_view bytes, const DosTime& stamp, bool besideLog) {
  const std::optional<std::pair<Drive*, DosPath>> file = WholeFilePlace(path, besideLog);
  if (!file) return false;
  std::unique_ptr<FileWriter> writer = file->first->Create(file->second);
  if (!writer) return false;
  // Empty bytes skip the loop and still commit, which leaves an empty file. A short write returns
  // without Commit.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t count = std::min<std::size_t>(bytes.size() - at, 64 * 1024);
    if (writer->Write(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), count) != static_cast<long>(count))
      return false;
    at += count;
  }
  return writer->Commit(stamp);
}

// file must have at least one part. shown appears in the error texts alone, as the caller wrote
// the path or as the log is named.
std::unique_ptr<TextFileWriter> Dos::CreateTextFileOn(Drive& drive, const DosPath& file, std::string_view shown) {
  if (std::unique_ptr<FileWriter> writer = drive.CreateKept(file)) {
    return MakeTextWriter(std::move(writer), drive.Identity(file));
  }
  // Causes are tried in order: a missing directory, then a drive without a free cluster, and
  // access for whatever remains.
  if (!drive.ListDirectory(DosPath(file.begin(), file.end() - 1))) throw DeviceError(DosError::PathNotFound, std::string(shown));
  throw DeviceError(drive.Figures().freeClusters == 0 ? DosError::DiskFull : DosError::PathFileAccess, std::string(shown));
}

std::unique_ptr<TextFileWriter> Dos::OpenPrinter() { return OpenPrintOut(drives_.printer); }
