/*
 * Exercises drives backed by FAT image files, both through the Drive interface and from the host
 * side. A typical test formats an image in a scratch directory, mounts it, acts on the drive, then
 * compares the image's bytes or asks outside tools such as mlabel whether they agree. Device
 * trouble reaches the tests through DeviceErrorOf, while a missing file is an ordinary result.
 * Several tests change the image behind a mounted drive, so the order of host steps and touches is
 * part of what they check.
 */
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drive/StartupError.h"
#include "fat/FatFormat.h"
#include "fat/ImageDrive.h"
#include "support/ImageFixture.h"
#include "support/TempTree.h"
#include "support/ImageMount.h"

namespace {

// DOS directory entries store seconds in steps of two, so the even 6 comes back unchanged when a
// test compares a stamp it has read with this one.
const DosTime Stamp{1990, 1, 2, 3, 4, 6};

// Every kind of touch of the drive, reading and writing.
std::vector<std::function<void()>> Touches(Drive& d) {
  // The closures refer to the caller's drive, so it must outlive the vector. Their results are
  // dropped: a touch fails here by raising a device error, not by returning null or FileNotFound.
  // The tests run the list where every touch must fail, so Create and Delete change nothing for
  // the entries after them.
  return {
      [&] { d.ListDirectory({}); },
      [&] { d.OpenRead({"A.TXT"}); },
      [&] { d.Create({"NEW.TXT"}); },
      [&] { d.Delete({"A.TXT"}); },
      [&] { d.MakeDirectory({"DIR"}); },
      [&] { d.SetStamp({"A.TXT"}, Stamp); },
      [&] { d.Figures(); },
      [&] { d.MediaByte(); },
      [&] { d.VolumeLabel(); },
      [&] { d.Identity({"A.TXT"}); },
  };
}

// A failed format is recorded with EXPECT because the ASSERT macros cannot be used in a function
// that returns a value. The path is returned either way, and the calling test runs on.
std::string Format(const ImageScratch& scratch, const std::string& name, DisketteFormat format,
                   const std::string& label = "") {
  std::string error, path = scratch.Path(name);
  EXPECT_TRUE(FormatImage(path, format, label, error)) << error;
  return path;
}

}  // namespace

// Mounting succeeds with no file there; the absence shows at the touches. One drive object sees
// the file come, go and return, so nothing about the image may be settled for good at mount time.
TEST(ImageDriveTest, AMissingImageIsAnEmptyDriveUntilOneIsPutInPlace) {
  ImageScratch scratch;
  std::unique_ptr<Drive> drive = MountImage(scratch.Path("later.img"));
  for (auto& touch : Touches(*drive)) EXPECT_EQ(DeviceErrorOf(touch), DosError::DiskNotReady);
  Format(scratch, "later.img", DisketteFormat::K720);
  EXPECT_EQ(drive->MediaByte(), 0xF9);
  ASSERT_TRUE(PutFile(*drive, {"A.TXT"}, PatternBytes(10, 1), Stamp));
  // Taken away again: empty once more, on every touch.
  ASSERT_EQ(::rename(scratch.Path("later.img").c_str(), scratch.Path("away.img").c_str()), 0);
  // The file still exists under its other name, so a drive that kept reading through an open
  // descriptor would find it. The errors show that the path decides.
  for (auto& touch : Touches(*drive)) EXPECT_EQ(DeviceErrorOf(touch), DosError::DiskNotReady);
  ASSERT_EQ(::rename(scratch.Path("away.img").c_str(), scratch.Path("later.img").c_str()), 0);
  EXPECT_EQ(GetFile(*drive, {"A.TXT"}), PatternBytes(10, 1));
}

TEST(ImageDriveTest, AWriteLockedImageReadsButRefusesEveryWrite) {
  ImageScratch scratch;
  std::string image = Format(scratch, "locked.img", DisketteFormat::M1_44, "LOCKED");
  // The temporary drive is gone at the end of this statement, before the snapshot below is taken.
  ASSERT_TRUE(PutFile(*MountImage(image), {"A.TXT"}, PatternBytes(3000, 1), Stamp));
  std::vector<std::uint8_t> before = ReadHostFile(image);

  std::unique_ptr<Drive> drive = MountImage(image, {"readonly"});
  EXPECT_EQ(GetFile(*drive, {"A.TXT"}), PatternBytes(3000, 1));
  EXPECT_EQ(drive->VolumeLabel(), "LOCKED     ");
  EXPECT_EQ(DeviceErrorOf([&] { drive->Create({"NEW.TXT"}); }), DosError::WriteLocked);
  // Creating over an existing name would empty the old file, so it counts as a write just as a new
  // name does.
  EXPECT_EQ(DeviceErrorOf([&] { drive->Create({"A.TXT"}); }), DosError::WriteLocked);
  EXPECT_EQ(DeviceErrorOf([&] { drive->Delete({"A.TXT"}); }), DosError::WriteLocked);
  EXPECT_EQ(DeviceErrorOf([&] { drive->MakeDirectory({"DIR"}); }), DosError::WriteLocked);
  EXPECT_EQ(DeviceErrorOf([&] { drive->SetStamp({"A.TXT"}, Stamp); }), DosError::WriteLocked);
  // What would not write anything fails as it would anywhere.
  EXPECT_EQ(drive->Delete({"NONE.TXT"}), FileResult::FileNotFound);
  EXPECT_EQ(drive->SetStamp({"NONE.TXT"}, Stamp), FileResult::FileNotFound);
  // Comparing the whole image also catches a write that no call reported.
  EXPECT_EQ(ReadHostFile(image), before);

  // A file the user may not write, as a user the mode holds for.
  TempTree tree;
  std::string unwritable = tree.Path("unwritable.img");
  WriteHostFile(unwritable, before);
  ASSERT_EQ(::chmod(unwritable.c_str(), 0444), 0);
  // The mode bits do not hold root back, hence the unprivileged run. Its one int carries three
  // outcomes: -1 if the file could not be read, 0 if the delete raised no device error, otherwise
  // the number of the error raised.
  int number = AsUnprivileged([&] {
    // No readonly option is given, so the refusal has to come from the file's mode alone.
    std::unique_ptr<Drive> d = MakeImageDrive(DriveMappingSpec{'A', unwritable, {}});
    if (!GetFile(*d, {"A.TXT"})) return -1;
    const std::optional<DosError> failure = DeviceErrorOf([&] { d->Delete({"A.TXT"}); });
    return failure ? ErrorNumber(*failure) : 0;
  });
  EXPECT_EQ(number, ErrorNumber(DosError::WriteLocked));
  EXPECT_EQ(ReadHostFile(unwritable), before);
}

TEST(ImageDriveTest, AFileThatIsNoFatVolumeIsUnrecognisedMedia) {
  ImageScratch scratch;
  WriteHostFile(scratch.Path("text.img"), std::vector<std::uint8_t>(4000, 'x'));
  WriteHostFile(scratch.Path("empty.img"), {});
  // A real FAT volume, but FAT32: the drive must turn it down just like the text and the empty
  // file.
  ASSERT_EQ(RunTool("mkfs.fat -C -F 32 " + ShellQuote(scratch.Path("fat32.img")) + " 40000").status, 0);
  for (const char* name : {"text.img", "empty.img", "fat32.img"}) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> before = ReadHostFile(scratch.Path(name));
    std::unique_ptr<Drive> drive = MountImage(scratch.Path(name));
    // The file exists, so this is a media error and not the DiskNotReady of a missing image. The
    // touches include writes, and the comparison after them shows that none formatted or altered
    // the file.
    for (auto& touch : Touches(*drive)) EXPECT_EQ(DeviceErrorOf(touch), DosError::DiskMediaError);
    EXPECT_EQ(ReadHostFile(scratch.Path(name)), before);
  }
}

TEST(ImageDriveTest, ANumberedSetStartsAtOneAndMovesOnMakingMembersAtTheFirstWrite) {
  ImageScratch scratch;
  // Diskette 3 is already there, with a file on it.
  std::string third = Format(scratch, "disk03.img", DisketteFormat::K360, "OLD");
  ASSERT_TRUE(PutFile(*MountImage(third), {"OLD.TXT"}, PatternBytes(5, 1), Stamp));

  // The run of # gives the place and least width of the number, so member 1 is disk01.img. The
  // format and label options describe the blank members; diskette 3, already there, keeps its own
  // 360K format and label.
  std::unique_ptr<Drive> drive = MountImage(scratch.Path("disk##.img"), {"format=720K", "label=BACKUP"});
  EXPECT_EQ(drive->MediumNumber(), 1);
  EXPECT_NE(::access(scratch.Path("disk01.img").c_str(), F_OK), 0) << "nothing made before the first touch";
  ASSERT_TRUE(PutFile(*drive, {"ONE.TXT"}, PatternBytes(1000, 1), Stamp));
  drive->NextMedium();
  EXPECT_EQ(drive->MediumNumber(), 2);
  // A 720K diskette has 1440 sectors. Taking off 1 boot, 6 FAT and 7 root directory sectors leaves
  // 1426, which is 713 clusters of two sectors.
  EXPECT_EQ(drive->Figures().totalClusters, 713);
  drive->NextMedium();
  std::optional<std::vector<DirRecord>> old = drive->ListDirectory({});
  ASSERT_EQ(old->size(), 2u);  // label and OLD.TXT
  EXPECT_EQ((*old)[1].name, "OLD.TXT");
  EXPECT_EQ(drive->VolumeLabel(), "OLD        ");

  // Diskette 2 was only looked at: it read as blank and left no file.
  EXPECT_NE(::access(scratch.Path("disk02.img").c_str(), F_OK), 0);
  {
    std::string path = scratch.Path("disk01.img");
    // The member is made at its full size, 720 * 1024 bytes, although only a 1000-byte file was
    // put on it.
    EXPECT_EQ(ReadHostFile(path).size(), 737280u);
    ToolResult fsck = CheckImage(path);
    EXPECT_EQ(fsck.status, 0) << fsck.output;
    EXPECT_EQ(RunTool("mlabel -s -i " + ShellQuote(path) + " ::").output, " Volume label is BACKUP     \n");
  }
  EXPECT_EQ(Mtype(scratch.Path("disk01.img"), "::ONE.TXT"), PatternBytes(1000, 1));

  // Default 1.44M; a number wider than the run keeps all its digits.
  std::unique_ptr<Drive> narrow = MountImage(scratch.Path("n#.ima"));
  // MemberPath is asked of ImageDrive itself, so the cast has to succeed before the path can be
  // checked.
  auto* images = dynamic_cast<ImageDrive*>(narrow.get());
  ASSERT_TRUE(images);
  EXPECT_EQ(images->MemberPath(), scratch.Path("n1.ima"));
  EXPECT_EQ(narrow->MediaByte(), 0xF0);
  EXPECT_NE(::access(scratch.Path("n1.ima").c_str(), F_OK), 0);
  // Making a directory counts as a first write too: n1.ima was absent a moment ago, though its
  // media byte could already be read.
  ASSERT_EQ(narrow->MakeDirectory({"SUB"}), FileResult::Done);
  narrow->Flush();
  EXPECT_EQ(ReadHostFile(scratch.Path("n1.ima")).size(), 1474560u);
  // Nine moves lead from member 1 to member 10, whose two digits do not fit the single #. The
  // number must not be cut to n0.
  for (int i = 1; i < 10; ++i) narrow->NextMedium();
  EXPECT_EQ(images->MemberPath(), scratch.Path("n10.ima"));

  // A read-only set takes no blank diskettes: a missing member is an empty drive.
  std::unique_ptr<Drive> locked = MountImage(scratch.Path("disk##.img"), {"readonly"});
  // Three moves from member 1 end on member 4, which does not exist. The absent member 2 is passed
  // on the way without an error, since moving alone touches nothing.
  locked->NextMedium();
  locked->NextMedium();
  locked->NextMedium();
  EXPECT_EQ(DeviceErrorOf([&] { locked->Figures(); }), DosError::DiskNotReady);

  // A set can start further on, and moves back from there.
  std::unique_ptr<Drive> later = MountImage(scratch.Path("disk##.img"), {"first=3", "format=360K"});
  EXPECT_EQ(later->MediumNumber(), 3);
  EXPECT_EQ(later->MediumName(), "disk03.img");
  EXPECT_EQ((*later->ListDirectory({}))[1].name, "OLD.TXT");
  // first sets where the set starts, not its lowest member, so 1 can still be selected after
  // first=3.
  later->SelectMedium(1);
  EXPECT_EQ(later->MediumName(), "disk01.img");
  EXPECT_EQ(Mtype(scratch.Path("disk01.img"), "::ONE.TXT"), PatternBytes(1000, 1));
  // A numbered set changes media by its own count; a plain image changes when someone swaps the
  // file.
  EXPECT_EQ(later->Changes(), Drive::MediumChange::BySet);
  EXPECT_EQ(MountImage(third)->Changes(), Drive::MediumChange::ByHand);
}

TEST(ImageDriveTest, AMemberMovedOntoGivesThePlainImageErrors) {
  ImageScratch scratch;
  Format(scratch, "disk01.img", DisketteFormat::K360, "ONE");
  WriteHostFile(scratch.Path("disk02.img"), std::vector<std::uint8_t>(5000, 0xAA));
  const std::vector<std::uint8_t> noImage = ReadHostFile(scratch.Path("disk02.img"));
  std::unique_ptr<Drive> drive = MountImage(scratch.Path("disk##.img"), {"format=360K"});
  // Stays on member 1 for the whole test. That member exists, so the write at the end meets
  // WriteLocked and not the DiskNotReady of a member missing from a read-only set.
  std::unique_ptr<Drive> locked = MountImage(scratch.Path("disk##.img"), {"readonly"});
  drive->SelectMedium(2);
  // A member that exists but holds no volume is not taken for a blank: it is neither read as an
  // empty diskette nor formatted over.
  for (auto& touch : Touches(*drive)) EXPECT_EQ(DeviceErrorOf(touch), DosError::DiskMediaError);
  EXPECT_EQ(ReadHostFile(scratch.Path("disk02.img")), noImage);
  // Retried after moving back, the drive reads diskette 1 again.
  drive->SelectMedium(1);
  EXPECT_EQ(drive->VolumeLabel(), "ONE        ");
  EXPECT_EQ(DeviceErrorOf([&] { PutFile(*locked, {"X.TXT"}, PatternBytes(10, 1), Stamp); }), DosError::WriteLocked);
}

TEST(ImageDriveTest, AnAbsentMemberReadsBlankAndIsMadeByItsFirstWriteOnly) {
  ImageScratch scratch;
  std::unique_ptr<Drive> drive = MountImage(scratch.Path("disk##.img"), {"format=720K", "label=BACKUP"});
  // Jumps straight to member 5, so the check at the end can show that members 1 to 4 were not made
  // in passing.
  drive->SelectMedium(5);
  EXPECT_EQ(drive->VolumeLabel(), "BACKUP     ");
  EXPECT_EQ(drive->MediaByte(), 0xF9);
  // All 713 clusters are free although there is a label, because a volume label takes a root
  // directory entry and no cluster.
  EXPECT_EQ(drive->Figures().freeClusters, 713);
  std::optional<std::vector<DirRecord>> root = drive->ListDirectory({});
  ASSERT_TRUE(root);
  EXPECT_EQ(root->size(), 1u);  // the label alone
  EXPECT_EQ(drive->OpenRead({"NONE.TXT"}), nullptr);
  EXPECT_EQ(drive->Delete({"NONE.TXT"}), FileResult::FileNotFound);
  EXPECT_EQ(drive->SetStamp({"NONE.TXT"}, Stamp), FileResult::FileNotFound);
  // With no write pending, a flush must not bring the member into being.
  drive->Flush();
  EXPECT_NE(::access(scratch.Path("disk05.img").c_str(), F_OK), 0);

  // Another program puts the member in place: it is read, not the blank.
  std::string fifth = Format(scratch, "disk05.img", DisketteFormat::K360, "OTHER");
  // The file's own label wins over label=BACKUP, so the blank shown earlier was not kept once a
  // real member appeared.
  EXPECT_EQ(drive->VolumeLabel(), "OTHER      ");
  ASSERT_EQ(::unlink(fifth.c_str()), 0);

  ASSERT_TRUE(PutFile(*drive, {"NEW.TXT"}, PatternBytes(700, 3), Stamp));
  // With the 360K file unlinked the member counts as absent again, and the write makes it afresh
  // from the options: 720K in size, not 360K.
  EXPECT_EQ(ReadHostFile(scratch.Path("disk05.img")).size(), 737280u);
  ToolResult fsck = CheckImage(scratch.Path("disk05.img"));
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  EXPECT_EQ(Mtype(scratch.Path("disk05.img"), "::NEW.TXT"), PatternBytes(700, 3));
  EXPECT_EQ(RunTool("mlabel -s -i " + ShellQuote(scratch.Path("disk05.img")) + " ::").output,
            " Volume label is BACKUP     \n");
  // Nothing below it was made on the way.
  for (const char* member : {"disk01.img", "disk02.img", "disk03.img", "disk04.img"})
    EXPECT_NE(::access(scratch.Path(member).c_str(), F_OK), 0) << member;
}

TEST(ImageDriveTest, APlainImageNoticesAChangedOrReplacedFileAtTheNextTouch) {
  ImageScratch scratch;
  std::string image = Format(scratch, "a.img", DisketteFormat::M1_44);
  std::string other = Format(scratch, "b.img", DisketteFormat::M1_44, "OTHER");
  ASSERT_TRUE(PutFile(*MountImage(other), {"B.TXT"}, PatternBytes(50000, 2), Stamp));

  std::unique_ptr<Drive> drive = MountImage(image);
  std::uint16_t blank = drive->Figures().freeClusters;
  // Overwritten in place (same inode): read afresh at once.
  ASSERT_EQ(RunTool("cat " + ShellQuote(other) + " > " + ShellQuote(image)).status, 0);
  // B.TXT has 50000 bytes. At one 512-byte sector per cluster on a 1.44M diskette that is 97.7,
  // rounded up to 98 clusters.
  EXPECT_EQ(drive->Figures().freeClusters, blank - 98);
  // A plain image has no next medium: the call leaves the same file in the drive and the number at
  // 1.
  drive->NextMedium();
  EXPECT_EQ(drive->Figures().freeClusters, blank - 98);
  EXPECT_EQ(drive->VolumeLabel(), "OTHER      ");
  EXPECT_EQ(drive->MediumNumber(), 1);
  // Replaced by another file: noticed at once.
  std::string third = Format(scratch, "c.img", DisketteFormat::K720);
  // The rename puts a different inode under the same path, unlike the overwrite above. The media
  // byte must go from that of a 1.44M diskette to that of a 720K one.
  ASSERT_EQ(::rename(third.c_str(), image.c_str()), 0);
  EXPECT_EQ(drive->MediaByte(), 0xF9);
}

TEST(ImageDriveTest, IdentityTellsFilesApartAndKnowsTheSameFile) {
  ImageScratch scratch;
  std::string image = Format(scratch, "id.img", DisketteFormat::M1_44);
  // Two drives on one image stand for two letters mapped to the same file, so an identity taken
  // through one must equal that taken through the other.
  std::unique_ptr<Drive> a = MountImage(image), b = MountImage(image);
  ASSERT_TRUE(PutFile(*a, {"ONE.TXT"}, PatternBytes(3000, 1), Stamp));
  ASSERT_TRUE(PutFile(*a, {"TWO.TXT"}, {}, Stamp));
  const std::optional<FileIdentity> one = a->Identity({"ONE.TXT"});
  ASSERT_TRUE(one);
  EXPECT_EQ(one, b->Identity({"ONE.TXT"}));
  EXPECT_NE(one, a->Identity({"TWO.TXT"}));
  EXPECT_EQ(a->Identity({"NONE.TXT"}), std::nullopt);
  // A reader knows the file it reads; a copy onto it through the other
  // letter would empty it and is refused.
  std::unique_ptr<FileReader> reader = b->OpenRead({"ONE.TXT"});
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Identity(), *one);
  EXPECT_EQ(reader->Stamp(), Stamp);
  // The second argument is the identity of the file being copied from. Create must compare it with
  // the target before emptying anything, and the read that follows shows the 3000 bytes still
  // there.
  EXPECT_FALSE(a->Create({"ONE.TXT"}, &*one));
  EXPECT_EQ(GetFile(*b, {"ONE.TXT"}), PatternBytes(3000, 1));
  EXPECT_TRUE(a->Create({"TWO.TXT"}, &*one));
  std::string copy = scratch.Path("copy.img");
  ASSERT_EQ(RunTool("cp " + ShellQuote(image) + " " + ShellQuote(copy)).status, 0);
  // The copy matches byte for byte, so a place within the volume cannot tell the two apart; the
  // identity must also depend on the host file.
  EXPECT_NE(MountImage(copy)->Identity({"ONE.TXT"}), a->Identity({"ONE.TXT"}));
}

TEST(ImageDriveTest, AnImageLargerThanADisketteIsAFixedDiskUnlessRemovable) {
  const struct {
    const char* name;
    // IMG stands for the quoted image path and must occur in the command, since its first
    // occurrence is replaced.
    const char* make;  // makes IMG
    bool set, removable;
    // What the drive must report, which can differ from the byte in the image: the first case is
    // marked F0 by mformat yet reported as F8. A set of 32M images reports F0 without the
    // removable option.
    std::uint8_t media;
  } cases[] = {
      // mformat marks a 32M image F0, as it does a 1.44M diskette.
      {"mformat 32M", "mformat -C -T 65536 -h 4 -s 32 -i IMG ::", false, false, 0xF8},
      {"mformat 32M removable", "mformat -C -T 65536 -h 4 -s 32 -i IMG ::", false, true, 0xF0},
      {"mkfs 32M removable", "mkfs.fat -C -F 16 IMG 32768", false, true, 0xF0},
      {"mformat 2.88M", "mformat -C -f 2880 -i IMG ::", false, false, 0xF0},
      {"mkfs 720K", "mkfs.fat -C IMG 720", false, false, 0xF9},
      {"a set of 32M images", "mkfs.fat -C -F 16 IMG 32768", true, false, 0xF0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageScratch scratch;
    const std::string image = scratch.Path(c.set ? "disk1.img" : "disk.img");
    std::string make = c.make;
    make.replace(make.find("IMG"), 3, ShellQuote(image));
    ASSERT_EQ(RunTool(make).status, 0) << make;
    std::vector<std::string> options;
    if (c.removable) options.push_back("removable");
    std::unique_ptr<Drive> drive =
        MakeImageDrive(DriveMappingSpec{'E', scratch.Path(c.set ? "disk#.img" : "disk.img"), options});
    EXPECT_EQ(drive->MediaByte(), c.media);
  }
}

TEST(ImageDriveTest, MappingOptionsAndImagePaths) {
  ImageScratch scratch;
  struct BadCase {
    std::string path;
    std::vector<std::string> options;
  };
  // Each entry must be refused for a reason of its own. MUCH TOO LONG has 13 characters where a
  // label holds 11, while NEEDSFORMAT has exactly 11 and so does not fail by length. first is
  // refused on a plain path, and the last value is too big for 32 bits and must not wrap into
  // range.
  const BadCase bad[] = {
      {scratch.Path("a.img"), {"removable=yes"}},
      {scratch.Path("a.img"), {"format=1.4M"}},
      {scratch.Path("a.img"), {"label=MUCH TOO LONG"}},
      {scratch.Path("a.img"), {"label=BAD*"}},
      {scratch.Path("a.img"), {"label=NEEDSFORMAT"}},
      {scratch.Path("a##b##.img"), {}},
      {scratch.Path("nodir/disk##.img"), {}},
      {scratch.Path("a.img"), {"first=2"}},
      {scratch.Path("disk##.img"), {"first=0"}},
      {scratch.Path("disk##.img"), {"first="}},
      {scratch.Path("disk##.img"), {"first=2x"}},
      {scratch.Path("disk##.img"), {"first=-1"}},
      {scratch.Path("disk##.img"), {"first=100000"}},
      {scratch.Path("disk##.img"), {"first=99999999999"}},
  };
  for (const BadCase& c : bad) {
    try {
      // Reaching the next line means the mapping was accepted. ADD_FAILURE does not end the test,
      // so the remaining cases are still tried.
      MakeImageDrive(DriveMappingSpec{'B', c.path, c.options});
      ADD_FAILURE() << c.path << " was taken";
    } catch (const StartupError& failure) {
      const std::string error = failure.what();
      // Searching backwards from position 0 can match only at the start, so this checks that the
      // message opens with the mapping as the user typed it.
      EXPECT_EQ(error.rfind("-d B:=" + c.path + ": ", 0), 0u) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
      EXPECT_EQ(failure.Status(), 2);
    }
  }
  // There is no x.img: good options are enough to make the drive, and the file is not needed yet.
  EXPECT_TRUE(MakeImageDrive(DriveMappingSpec{'B', scratch.Path("x.img"), {"readonly", "removable", "format=2.88M", "label=A B"}}));

  WriteHostFile(scratch.Path("plain"), {});
  // An existing regular file counts whatever its name. A missing one counts by its extension, in
  // either case, or by a # in its last component; a # in a directory name does not help.
  EXPECT_TRUE(IsImagePath(scratch.Path("plain")));
  EXPECT_TRUE(IsImagePath(scratch.Path("missing.IMG")));
  EXPECT_TRUE(IsImagePath(scratch.Path("missing.vfd")));
  EXPECT_TRUE(IsImagePath(scratch.Path("set##")));
  EXPECT_FALSE(IsImagePath(scratch.Dir()));
  EXPECT_FALSE(IsImagePath(scratch.Path("missing")));
  EXPECT_FALSE(IsImagePath(scratch.Path("dir#/missing")));
}

TEST(ImageDriveTest, OnlyAnEmptyDirectoryIsRemoved) {
  ImageScratch scratch;
  const std::string image = scratch.Path("disk.img");
  ASSERT_EQ(RunTool("mformat -C -f 720 -i " + ShellQuote(image) + " ::").status, 0);
  std::unique_ptr<Drive> drive = MountImage(image);
  ASSERT_EQ(drive->MakeDirectory({"EMPTY"}), FileResult::Done);
  ASSERT_EQ(drive->MakeDirectory({"FULL"}), FileResult::Done);
  ASSERT_TRUE(PutFile(*drive, {"FULL", "F.TXT"}, PatternBytes(3000, 1), {1990, 1, 2, 3, 4, 6}));
  ASSERT_TRUE(PutFile(*drive, {"NOTADIR"}, PatternBytes(10, 2), {1990, 1, 2, 3, 4, 6}));
  EXPECT_EQ(drive->RemoveDirectory({"FULL"}), FileResult::AccessDenied);
  // A name that belongs to a file gets the same answer as a missing one, since no directory of
  // that name exists.
  EXPECT_EQ(drive->RemoveDirectory({"NOTADIR"}), FileResult::FileNotFound);
  EXPECT_EQ(drive->RemoveDirectory({"MISSING"}), FileResult::FileNotFound);
  EXPECT_EQ(drive->RemoveDirectory({"EMPTY"}), FileResult::Done);
  drive->Flush();
  // An outside check of the volume after the removal, in case the directory entry and the cluster
  // chain no longer agree.
  const ToolResult check = CheckImage(image);
  EXPECT_EQ(check.status, 0) << check.output;
  std::vector<std::string> names;
  for (const MdirEntry& entry : Mdir(image)) names.push_back(entry.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "EMPTY"), 0);
  // Finding FULL also proves that the listing worked, so the zero for EMPTY does not come from an
  // empty list.
  EXPECT_EQ(std::count(names.begin(), names.end(), "FULL"), 1);
}
