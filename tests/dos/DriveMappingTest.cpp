/*
 * Mounts lists of drive mappings over temporary directories and checks the drive table that
 * results: which letters exist, which drive and directory are current, and what the options set.
 * Faulty lists go through Refusal, which turns the StartupError into its text and exit status so
 * that a table of cases can compare them. Mounting is all or nothing, so after a refusal the table
 * must hold no drive from the list.
 */
#include "dos/DriveMapping.h"

#include <gtest/gtest.h>

#include "drive/StartupError.h"
#include "support/TempTree.h"

namespace {

// Why the mapping was refused (empty where it was taken), and with which
// exit status.
std::string Refusal(const std::vector<DriveMappingSpec>& specs, const std::string& home, DriveTable& drives,
                    int& status) {
  try {
    MountDrives(specs, "", home, drives);
  } catch (const StartupError& failure) {
    // Written only on a refusal, so callers set it to 0 beforehand to see that it changed.
    status = failure.Status();
    return failure.what();
  }
  return {};
}

TEST(DriveMappingTest, WithoutMappingsCIsTheWorkingDirectory) {
  TempTree tree;
  tree.Directory("Work Dir/inner");
  tree.File("Work Dir/inner/file.txt");
  DriveTable drives;
  MountDrives({}, "", tree.Path("Work Dir/inner"), drives);
  EXPECT_EQ(drives.CurrentDrive(), 'C');
  // An empty DosPath is the root of the drive.
  EXPECT_EQ(drives.CurrentDirectory('C'), DosPath{});
  ASSERT_NE(drives.Find('C'), nullptr);
  EXPECT_EQ(drives.Find('C')->ListDirectory({})->size(), 1u);
  EXPECT_EQ(drives.Find('D'), nullptr);
}

TEST(DriveMappingTest, TheDeepestRootHoldingTheWorkingDirectoryIsCurrent) {
  TempTree tree;
  tree.Directory("usb/Long Name/deep");
  DriveTable drives;
  // Both roots hold the working directory, C: through its subdirectory usb. A: wins because its
  // root is deeper, though it is removable and comes second.
  const std::vector<DriveMappingSpec> specs = {
      {'C', tree.Root(), {}},
      {'A', tree.Path("usb"), {"removable", "label=stick"}},
  };
  MountDrives(specs, "|lpr", tree.Path("usb/Long Name/deep"), drives);
  EXPECT_EQ(drives.CurrentDrive(), 'A');
  // The working directory below A:, in DOS names. "Long Name" has a blank and so needs an alias,
  // although it has only eight letters without it.
  EXPECT_EQ(drives.CurrentDirectory('A'), (DosPath{"LONGNA~1", "DEEP"}));
  EXPECT_EQ(drives.CurrentDirectory('C'), DosPath{});
  // 0xF0 marks the removable drive and 0xF8 the fixed one. The label is put in capitals and padded
  // to eleven characters.
  EXPECT_EQ(drives.Find('A')->MediaByte(), 0xF0);
  EXPECT_EQ(drives.Find('A')->VolumeLabel(), "STICK      ");
  EXPECT_EQ(drives.Find('C')->MediaByte(), 0xF8);
  EXPECT_EQ(drives.printer, "|lpr");

  // Elsewhere: the lowest fixed disk.
  TempTree elsewhere;
  DriveTable other;
  MountDrives({{'B', tree.Path("usb"), {"removable"}}, {'E', tree.Root(), {}}, {'D', tree.Root(), {}}}, "",
              elsewhere.Root(), other);
  // B: is lower but removable and is passed over; D: comes before E: by letter, not by its place
  // in the list.
  EXPECT_EQ(other.CurrentDrive(), 'D');
}

TEST(DriveMappingTest, BadMappingsLeaveNothingMounted) {
  TempTree tree;
  tree.File("plain.txt");
  struct Case {
    std::vector<DriveMappingSpec> specs;
    const char* says;
  };
  // The label row has twelve characters, one more than fits. In the row with D: and C: the first
  // mapping is good, which shows that a later failure also keeps the earlier drive out.
  const Case cases[] = {
      {{{'C', tree.Path("missing"), {}}}, "no such directory"},
      {{{'C', tree.Root(), {}}, {'C', tree.Root(), {}}}, "given twice"},
      {{{'C', tree.Root(), {"readonly"}}}, "does not apply"},
      {{{'C', tree.Root(), {"first=2"}}}, "does not apply"},
      {{{'C', tree.Root(), {"removable=yes"}}}, "does not apply"},
      {{{'C', tree.Root(), {"label=twelve chars"}}}, "label"},
      {{{'D', tree.Root(), {}}, {'C', tree.Path("missing"), {}}}, "no such directory"},
      {{{'C', tree.Path("floppy.img"), {"removable=yes"}}}, "for a disk image"},  // images have options of their own
      {{{'C', tree.Path("floppy.img"), {"codepage=852"}}}, "codepage must be 437 or 850"},
      {{{'C', tree.Root(), {"codepage=437"}}}, "does not apply"},
  };
  for (const Case& c : cases) {
    DriveTable drives;
    int status = 0;
    const std::string error = Refusal(c.specs, tree.Root(), drives, status);
    // Searching backwards from position 0 finds the text only at the very start, so this tests for
    // a prefix.
    EXPECT_EQ(error.rfind("-d", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(status, 2);
    EXPECT_EQ(drives.Find('C'), nullptr);
    EXPECT_EQ(drives.Find('D'), nullptr);
  }

  std::vector<DriveMappingSpec> many;
  // A to P makes sixteen drives, one over the limit. Each mapping is good by itself, so the count
  // alone causes the refusal.
  for (char letter = 'A'; letter <= 'P'; ++letter) many.push_back({letter, tree.Root(), {}});
  DriveTable drives;
  int status = 0;
  EXPECT_EQ(Refusal(many, tree.Root(), drives, status), "at most 15 drives");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(drives.Find('A'), nullptr);
}

}  // namespace
