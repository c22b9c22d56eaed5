/*
 * Serves a disk image on the host as a DOS drive, or a numbered set of images as diskettes to be
 * changed. MakeImageDrive checks the mapping's options, and file operations then pass through
 * Volume, which looks at the host file, drops a volume whose file was replaced and opens the
 * present one. Volumes come from a table that several drives can share, so write lock and code
 * page are set again at each use. Unsaved changes of a dropped volume are remembered in lost_
 * until Flush reports them. BeginSteps and EndSteps bracket operations that may rely on a single
 * look at the path.
 */
#include "fat/ImageDrive.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drive/DeviceError.h"
#include "drive/DosName.h"
#include "drive/DosTime.h"
#include "fat/FatDirEntry.h"
#include "fat/FatVolume.h"
#include "fat/ImageVolumes.h"

namespace {

// Everything up to the last slash is left out, so a '#' in a directory's name does not count:
// "/sets#1/disk##.img" gives 8.
std::size_t NameStart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The one run of '#' in the file name: (start, width), width 0 for none,
// nullopt for more than one run.
std::optional<std::pair<std::size_t, std::size_t>> HashRun(const std::string& path) {
  // For "disk##.img" the result is (4, 2); "a#b#.img" has two runs and gives nullopt.
  std::size_t start = path.find('#', NameStart(path));
  if (start == std::string::npos) return std::pair<std::size_t, std::size_t>(0, 0);
  std::size_t end = path.find_first_not_of('#', start);
  if (end == std::string::npos) end = path.size();
  if (path.find('#', end) != std::string::npos) return std::nullopt;
  return std::pair(start, end - start);
}

// Far more diskettes than anyone keeps; the number stays well inside an int.
constexpr int HighestMember = 99999;

// A 2.88M diskette; anything larger is a fixed disk unless mapped removable.
constexpr std::uint64_t LargestDisketteBytes = 2880 * 1024;
// The media byte tells DOS what kind of drive it has: F8 stands for a fixed disk, F0 for the
// larger 3.5-inch diskettes among others.
constexpr std::uint8_t FixedDiskMedia = 0xF8, OtherDisketteMedia = 0xF0;

}  // namespace

// A path that exists is an image unless it is a directory, whatever its name. Only a missing one
// is judged by its name, as a set or by its ending.
bool IsImagePath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  if (path.find('#', NameStart(path)) != std::string::npos) return true;
  std::string name = LowerAscii(path.substr(NameStart(path)));
  // The name must be longer than the ending, so a file called just ".img" does not pass.
  for (const char* ext : {".img", ".ima", ".vfd", ".dsk"})
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) return true;
  return false;
}

// Each option is checked by itself first. Rules that join options with each other or with the path
// wait until all are read, so their order does not matter. Whatever is wrong is thrown as a bad
// mapping.
std::unique_ptr<Drive> MakeImageDrive(const DriveMappingSpec& spec, std::shared_ptr<ImageVolumes> volumes) {
  const auto bad = [&](const std::string& why) { return BadMapping(spec, why); };
  ImageDrive::Settings settings;
  settings.path = spec.path;
  settings.volumes = std::move(volumes);
  std::optional<std::string> first;
  for (const std::string& text : spec.options) {
    const std::optional<DriveOption> option = TakenOption(text, DriveKind::Image);
    if (!option) {
      throw bad("unknown option \"" + text +
              "\" for a disk image (readonly, removable, format=, label=, first=, codepage=)");
    }
    const std::string value(option->value);
    if (option->name == "readonly") {
      settings.readOnly = true;
    } else if (option->name == "removable") {
      settings.removable = true;
    } else if (option->name == "format") {
      settings.blankFormat = ParseDisketteFormat(value);
      if (!settings.blankFormat) {
        throw bad("format must be 360K, 720K, 1.2M, 1.44M or 2.88M, not \"" + value + "\"");
      }
    } else if (option->name == "label") {
      if (!FatEntry::EncodeLabel(value)) {
        throw bad("label must be 1 to 11 characters valid in a DOS name (blanks allowed inside), not \"" +
                value + "\"");
      }
      settings.label = value;
    } else if (option->name == "codepage") {
      const std::optional<OemCodePage> page = ParseCodePage(value);
      if (!page) {
        throw bad("codepage must be 437 or 850, not \"" + value + "\"");
      }
      settings.codePage = *page;
    } else {
      // Kept as text, since whether it is allowed depends on the path, which is looked at after
      // the loop.
      first = value;
    }
  }
  std::optional<std::pair<std::size_t, std::size_t>> run = HashRun(spec.path);
  if (!run) {
    throw bad("an image set's file name holds one run of '#'");
  }
  if (run->second > 0) {
    // Members of a set that do not exist yet are made when needed, so a set always has a format,
    // 1.44M unless another was given.
    if (!settings.blankFormat) settings.blankFormat = DisketteFormat::M1_44;
    std::string directory = spec.path.substr(0, NameStart(spec.path));
    struct stat st {};
    // An empty directory part means the current directory and needs no check.
    if (!directory.empty() && (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      throw bad("no directory " + directory + " to hold the image set");
    }
  }
  if (first) {
    int number = 0;
    const char* end = first->data() + first->size();
    std::from_chars_result parsed = std::from_chars(first->data(), end, number);
    if (run->second == 0) {
      throw bad("first= names a diskette of a set (a file name with '#')");
    }
    // The whole text must be the number: "3x" reads as 3 but stops short of the end and is
    // refused, as is an empty value.
    if (parsed.ec != std::errc() || parsed.ptr != end || number < 1 || number > HighestMember) {
      throw bad("first must be a diskette number from 1 to " + std::to_string(HighestMember) + ", not \"" +
              *first + "\"");
    }
    settings.first = number;
  }
  // Without a format a single image is never made, so there would be no blank one to put the label
  // on.
  if (run->second == 0 && !settings.label.empty() && !settings.blankFormat) {
    throw bad("label= labels blank images and needs format= (or a set name with '#')");
  }
  return std::make_unique<ImageDrive>(std::move(settings));
}

// Without a shared table the drive gets one of its own, so the rest need not test for null. A
// runWidth_ left at 0 marks a single image throughout the class.
ImageDrive::ImageDrive(Settings settings) : settings_(std::move(settings)) {
  if (!settings_.volumes) settings_.volumes = std::make_shared<ImageVolumes>();
  std::optional<std::pair<std::size_t, std::size_t>> run = HashRun(settings_.path);
  if (run && run->second > 0) {
    runStart_ = run->first;
    runWidth_ = run->second;
    member_ = settings_.first;
  }
}

ImageDrive::~ImageDrive() {
  // Steps may still be open when the drive goes; the shared volume must not stay held by it.
  if (looksHeld_) looksHeld_->ReleaseLooks();
}

// The number is padded with zeros to the width of the run and may outgrow it: for "disk##.img"
// member 3 is "disk03.img" and member 120 is "disk120.img".
std::string ImageDrive::MemberPath() const {
  if (runWidth_ == 0) return settings_.path;
  std::string number = std::to_string(member_);
  if (number.size() < runWidth_) number.insert(0, runWidth_ - number.size(), '0');
  return settings_.path.substr(0, runStart_) + number + settings_.path.substr(runStart_ + runWidth_);
}

// Gives the volume for the medium in the drive now, or throws. The reference holds only until the
// next call that may drop or eject it. forWrite says the caller is about to create something, for
// which a missing member of a set becomes a real file.
FatVolume& ImageDrive::Volume(bool forWrite) {
  // Steps held: the path looked at once serves them all.
  if (stepsHeld_ > 0 && checkedIn_ == steps_ && volume_ && !volume_->Retired()) {
    volume_->LockWrites(settings_.readOnly);
    volume_->UseCodePage(settings_.codePage);
    return *volume_;
  }
  std::string path = MemberPath();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Saved at once, as the calls in Drop may change errno.
    const int error = errno;
    Drop();
    // Only a file that does not exist may be made, and only by a writable drive with a format; on
    // any other failure of stat an image may well be there.
    if (error != ENOENT || !settings_.blankFormat || settings_.readOnly) throw DeviceError(DosError::DiskNotReady, path + ": no image");
    // Just looking at a missing member leaves no file on the host. A single image has no such
    // blank look and is made at the first touch, even a reading one.
    if (runWidth_ > 0 && !forWrite) return Blank();
    // A blank diskette goes in; one that appeared meanwhile is taken as it is.
    std::string why;
    bool made = FormatImage(path, *settings_.blankFormat, settings_.label, why);
    // Looked at again because the code below needs the device and inode of the file now there, be
    // it made here or by another program.
    if (::stat(path.c_str(), &st) != 0) throw DeviceError(made ? DosError::DiskNotReady : DosError::DeviceIoError, made ? path + ": no image" : why);
  }
  if (S_ISDIR(st.st_mode)) {
    Drop();
    throw DeviceError(DosError::DiskMediaError, path + " is a directory");
  }
  // Device and inode identify the open file: a program that saves by renaming a new file over the
  // old one leaves the same path with another inode.
  if (volume_ && (volume_->Retired() || volume_->File().Device() != static_cast<std::uint64_t>(st.st_dev) ||
                  volume_->File().Inode() != static_cast<std::uint64_t>(st.st_ino)))
    Drop();
  // There is a real file now, so a blank shown for it before has had its day.
  blank_.reset();
  if (!volume_) volume_ = settings_.volumes->Open(path, st.st_dev, st.st_ino, !settings_.readOnly);
  if (stepsHeld_ > 0) {
    checkedIn_ = steps_;
    // The path may have come to stand for another volume in the middle of the steps. The hold
    // moves along with it, so each HoldLooks meets one ReleaseLooks.
    if (looksHeld_ != volume_) {
      if (looksHeld_) looksHeld_->ReleaseLooks();
      looksHeld_ = volume_;
      looksHeld_->HoldLooks();
    }
  }
  // The volume may be shared with a drive that may write it, or reads it
  // in another code page.
  volume_->LockWrites(settings_.readOnly);
  volume_->UseCodePage(settings_.codePage);
  return *volume_;
}

// The blank is kept for further looks until a real file takes its place or the medium is ejected.
FatVolume& ImageDrive::Blank() {
  if (blank_) return *blank_;
  const std::vector<std::uint8_t> image = BlankImage(*settings_.blankFormat, settings_.label);
  // An anonymous file that is gone with the last descriptor: nothing of the
  // look is left on the host.
  const int fd = ::memfd_create("korvane-blank", MFD_CLOEXEC);
  if (fd < 0) throw DeviceError(DosError::DeviceIoError, MemberPath() + ": " + std::strerror(errno));
  FatImageFile file(fd, true);
  std::shared_ptr<FatVolume> volume;
  try {
    file.WriteAt(0, image.data(), image.size());
    volume = FatVolume::Open(std::move(file));
  } catch (const DeviceError&) {
    // Reported as the blank diskette it failed to be.
  }
  if (!volume) throw DeviceError(DosError::DeviceIoError, MemberPath() + ": no blank diskette could be made");
  // Anything written here would vanish with the memory, so writes are locked whatever the drive
  // allows; creating goes through Volume(true), which makes a real file first.
  volume->LockWrites(true);
  volume->UseCodePage(settings_.codePage);
  blank_ = std::move(volume);
  return *blank_;
}

// Letting go of a volume with unflushed changes loses them. lost_ keeps that known after the
// volume is gone, so that Flush can say so.
void ImageDrive::Drop() {
  if (volume_ && volume_->Unflushed()) lost_ = true;
  volume_.reset();
}

std::optional<std::vector<DirRecord>> ImageDrive::ListDirectory(const DosPath& directory) {
  return Volume().ListDirectory(directory);
}

std::optional<std::vector<DirRecord>> ImageDrive::ListEntry(const DosPath& directory, const std::string& name) {
  // A pattern may match several entries, which the base class handles; the volume looks up a
  // single name.
  if (name.find_first_of("*?") != std::string::npos) return Drive::ListEntry(directory, name);
  return Volume().ListEntry(directory, name);
}

std::optional<Drive::Subdirectories> ImageDrive::ListSubdirectoriesAndIdentity(const DosPath& directory) {
  std::uint32_t cluster = 0;
  std::optional<std::vector<DirRecord>> records = Volume().ListDirectory(directory, &cluster);
  if (!records) return std::nullopt;
  KeepSubdirectories(*records);
  // One reading of the directory gives both the records and its cluster, so the two belong
  // together. Within the drive the cluster alone tells directories apart, and the other half stays
  // 0.
  return Subdirectories{std::move(*records), DirectoryIdentity{0, cluster}};
}

std::unique_ptr<FileReader> ImageDrive::OpenRead(const DosPath& file) { return Volume().OpenRead(file); }

std::unique_ptr<FileWriter> ImageDrive::Create(const DosPath& file, const FileIdentity* sparing) {
  // Asking for writing turns a blank member of a set into a file on the host before the new file
  // goes into it.
  return Volume(true).Create(file, DosNow(), sparing);
}

FileResult ImageDrive::Delete(const DosPath& file) { return Volume().Delete(file); }

FileResult ImageDrive::RemoveDirectory(const DosPath& directory) { return Volume().RemoveDirectory(directory); }

FileResult ImageDrive::MakeDirectory(const DosPath& directory) {
  return Volume(true).MakeDirectory(directory, DosNow());
}

std::optional<std::string> ImageDrive::MakeNamedDirectory(const DosPath& parent, const std::string& dosName,
                                                          const std::string& ownName) {
  return Volume(true).MakeNamedDirectory(parent, dosName, ownName, DosNow());
}

std::string ImageDrive::DirectoryOwnName(const DosPath& directory) { return Volume().DirectoryOwnName(directory); }

bool ImageDrive::EntryGrowsDirectory(const DosPath& directory, const std::string& ownName) {
  return Volume().EntryGrowsDirectory(directory, ownName);
}

// A kept file's entry shows from the start and grows at Commit.
std::unique_ptr<FileWriter> ImageDrive::CreateKept(const DosPath& file) {
  return Volume(true).Create(file, DosNow(), nullptr, true);
}

bool ImageDrive::DirectoryFull(const DosPath& directory, const std::string& ownName) {
  return Volume().DirectoryFull(directory, ownName);
}

FileResult ImageDrive::SetStamp(const DosPath& file, const DosTime& stamp) { return Volume().SetStamp(file, stamp); }

ClusterFigures ImageDrive::Figures() { return Volume().Figures(); }

std::uint8_t ImageDrive::MediaByte() {
  FatVolume& volume = Volume();
  const std::uint8_t own = volume.MediaByte();
  // What the drive is counts, not what its formatter wrote: mformat marks
  // a hard-disk-sized image F0, and a diskette drive would ask for the next
  // diskette when it fills.
  if (runWidth_ == 0 && !settings_.removable && volume.VolumeBytes() > LargestDisketteBytes) return FixedDiskMedia;
  // A set or a removable drive is changed like a diskette, so an image marked F8 is reported as
  // F0. Other marks pass unchanged.
  if ((runWidth_ > 0 || settings_.removable) && own == FixedDiskMedia) return OtherDisketteMedia;
  return own;
}

std::optional<std::string> ImageDrive::VolumeLabel() { return Volume().VolumeLabel(); }

std::optional<FileIdentity> ImageDrive::Identity(const DosPath& file) {
  FatVolume& volume = Volume();
  std::optional<std::uint64_t> offset = volume.EntryOffset(file);
  if (!offset) return std::nullopt;
  // FAT has no file numbers, so the place of the directory entry in the image serves as the file's
  // identity.
  return volume.EntryIdentity(*offset);
}

void ImageDrive::Flush() {
  // Writes that went to a file taken out or replaced since are not on the
  // medium in the drive now.
  struct stat st {};
  if (volume_ && (volume_->Retired() || ::stat(MemberPath().c_str(), &st) != 0 ||
                  volume_->File().Device() != static_cast<std::uint64_t>(st.st_dev) ||
                  volume_->File().Inode() != static_cast<std::uint64_t>(st.st_ino)))
    Drop();
  // lost_ stays set here, so further calls fail too until the next command begins or the medium is
  // ejected.
  if (lost_) throw DeviceError(DosError::DeviceIoError, MemberPath() + ": replaced before our changes were stored");
  if (volume_) volume_->Flush();
}

// The next member of a set goes in. A single image is only ejected, so whatever then lies under
// its path is read afresh.
void ImageDrive::NextMedium() {
  if (runWidth_ > 0) SelectMedium(member_ + 1);
  else Eject();
}

void ImageDrive::SelectMedium(int number) {
  if (runWidth_ == 0) return;
  // Past either end the number stays at the limit: 0 becomes 1, and 100000 becomes 99999.
  member_ = std::clamp(number, 1, HighestMember);
  Eject();
}

void ImageDrive::Eject() {
  blank_.reset();
  // Read afresh at the next touch, by every drive that shares the file: it
  // may have been replaced or changed.
  if (volume_) settings_.volumes->Retire(volume_);
  // Let go only after Retire, which needs the pointer. lost_ is cleared without a report, as the
  // changes concerned the medium that went out.
  volume_.reset();
  lost_ = false;
}

void ImageDrive::BeginCommand() {
  // Changes lost to another program were reported by the last command's Flush.
  lost_ = false;
  if (!volume_) return;
  try {
    // The check comes before the volume's notes of the last command are forgotten, and they are
    // forgotten even when it fails.
    volume_->CheckMedium();
  } catch (const DeviceError&) {
    // Reported by the command's first touch.
  }
  volume_->ForgetLostChanges();
  volume_->ForgetWritten();
  volume_->ForgetDirectories();
}

// Calls may nest. Only the outermost one counts steps_ up, which makes checkedIn_ stale and forces
// a new look at the path; two nested calls raise stepsHeld_ to 2 but steps_ by 1.
void ImageDrive::BeginSteps() {
  if (stepsHeld_++ == 0) ++steps_;
}

void ImageDrive::EndSteps() {
  // An end without a beginning is passed over, which keeps the count from going below 0; inner
  // ends leave the hold in place.
  if (stepsHeld_ == 0 || --stepsHeld_ > 0) return;
  if (looksHeld_) looksHeld_->ReleaseLooks();
  looksHeld_.reset();
}

// Asks the host only and opens or makes nothing. A missing member of a set counts as no medium
// here, though Volume would show a blank one for it.
bool ImageDrive::HasMedium() {
  struct stat st {};
  return ::stat(MemberPath().c_str(), &st) == 0;
}

// A single image counts as diskette 1.
int ImageDrive::MediumNumber() const { return runWidth_ > 0 ? member_ : 1; }

Drive::MediumChange ImageDrive::Changes() const { return runWidth_ > 0 ? MediumChange::BySet : MediumChange::ByHand; }


// The file name without its directory, with the member's number filled in for a set.
std::string ImageDrive::MediumName() const {
  std::string path = MemberPath();
  return path.substr(NameStart(path));
}
