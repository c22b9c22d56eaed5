#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "drive/Drive.h"
#include "drive/DriveMappingSpec.h"
#include "drive/OemCodePage.h"
#include "fat/FatFormat.h"

class FatVolume;
class ImageVolumes;

// True when a -d path names a disk image rather than a host directory: an
// existing file that is no directory, a path ending in .img, .ima, .vfd or
// .dsk, or a file name holding a run of '#' (a numbered set of diskettes).
bool IsImagePath(const std::string& path);

// The drive of a -d mapping whose path IsImagePath. Options: readonly,
// removable (a diskette drive: one larger than 2.88M is a fixed disk
// without it; a set is always a diskette drive),
// format=360K|720K|1.2M|1.44M|2.88M (blank images made for missing ones;
// default 1.44M for a set), label=NAME (the label of blank images), first=N
// (the diskette of a set in the drive at start), codepage=437|850 (the code
// page of short names; 850 as mtools has it by default). Throws
// StartupError (one line) when an option is bad. Drives made with one
// volumes share the volume of an image file they both name.
std::unique_ptr<Drive> MakeImageDrive(const DriveMappingSpec& spec, std::shared_ptr<ImageVolumes> volumes = nullptr);

// A drive over a FAT12/FAT16 image file, or over a numbered set of them
// (disk##.img: diskette n is the name with n in the width of the run). The
// image stays open and its FAT cached; every touch checks that the file is
// still the one opened and unchanged, so a missing image is an empty drive
// (71) on each touch, a file put in place is taken up on the next, and one
// changed by another program is read afresh.
class ImageDrive : public Drive {
 public:
  struct Settings {
    std::string path;
    bool readOnly = false;
    bool removable = false;                     // a diskette drive whatever its size
    std::optional<DisketteFormat> blankFormat;  // make missing images blank of this format
    std::string label;                          // the label of blank images
    std::shared_ptr<ImageVolumes> volumes;      // shared with the other drives
    int first = 1;                              // the diskette of a set at start
    OemCodePage codePage = OemCodePage::Cp850;  // of the short names
  };
  explicit ImageDrive(Settings settings);
  ~ImageDrive() override;

  std::optional<std::vector<DirRecord>> ListDirectory(const DosPath& directory) override;
  std::optional<std::vector<DirRecord>> ListEntry(const DosPath& directory, const std::string& name) override;
  using Drive::ListSubdirectories;
  // The identity: the directory's first cluster.
  std::optional<Subdirectories> ListSubdirectoriesAndIdentity(const DosPath& directory) override;
  std::unique_ptr<FileReader> OpenRead(const DosPath& file) override;
  using Drive::Create;
  std::unique_ptr<FileWriter> Create(const DosPath& file, const FileIdentity* sparing) override;
  FileResult Delete(const DosPath& file) override;
  FileResult MakeDirectory(const DosPath& directory) override;
  std::optional<std::string> MakeNamedDirectory(const DosPath& parent, const std::string& dosName,
                                                const std::string& ownName) override;
  std::string DirectoryOwnName(const DosPath& directory) override;
  bool EntryGrowsDirectory(const DosPath& directory, const std::string& ownName) override;
  std::unique_ptr<FileWriter> CreateKept(const DosPath& file) override;
  FileResult RemoveDirectory(const DosPath& directory) override;
  bool DirectoryFull(const DosPath& directory, const std::string& ownName = {}) override;
  FileResult SetStamp(const DosPath& file, const DosTime& stamp) override;
  ClusterFigures Figures() override;
  std::uint8_t MediaByte() override;
  std::optional<std::string> VolumeLabel() override;
  std::optional<FileIdentity> Identity(const DosPath& file) override;
  void Flush() override;
  void NextMedium() override;
  bool HasMedium() override;
  void BeginCommand() override;
  // The image's path and file are looked at once in the steps.
  void BeginSteps() override;
  void EndSteps() override;
  int MediumNumber() const override;
  MediumChange Changes() const override;
  void SelectMedium(int number) override;
  std::string MediumName() const override;

  // The image file of the diskette in the drive.
  std::string MemberPath() const;

 private:
  // The volume of the diskette in the drive. A member of a set that is not
  // there yet reads as a blank diskette kept in memory; it is made on the
  // host only for a write.
  FatVolume& Volume(bool forWrite = false);
  FatVolume& Blank();
  // The medium is out: everything read of it is forgotten, by every drive
  // that shares its file.
  void Eject();
  // Lets go of the volume; writes not yet flushed to it are lost.
  void Drop();

  Settings settings_;
  std::size_t runStart_ = std::string::npos;  // the run of '#' of a set
  std::size_t runWidth_ = 0;
  int member_ = 1;
  std::shared_ptr<FatVolume> volume_;
  std::shared_ptr<FatVolume> blank_;  // the blank an absent member reads as
  // Writes went to a file no longer in place before they were flushed: every
  // Flush of the command fails.
  bool lost_ = false;
  int stepsHeld_ = 0;
  std::uint64_t steps_ = 0;      // counts the outermost steps
  std::uint64_t checkedIn_ = 0;  // the steps the path was last looked at in
  std::shared_ptr<FatVolume> looksHeld_;  // the volume whose looks these steps hold
};
