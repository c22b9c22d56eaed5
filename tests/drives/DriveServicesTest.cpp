/*
 * Checks the drive queries against three in-memory drives, A, C and D, with D current. The fixture
 * keeps a raw pointer to each mounted drive, so a test can set its media byte or its figures and
 * then ask for them through Dos. Results come back through reference arguments, so the tests fill
 * these with marker values first to see whether a call wrote to them.
 */
#include "drives/DriveServices.h"

#include <gtest/gtest.h>

#include "support/MemoryDrive.h"

namespace {

struct DriveServicesTest : ::testing::Test {
  DriveServicesTest() {
    for (char letter : {'A', 'C', 'D'}) {
      auto drive = std::make_unique<MemoryDrive>();
      // The slot is the letter's distance from A: 0, 2 and 3 are filled, and slot 1 stays null
      // because B is not mounted.
      memory[letter - 'A'] = drive.get();
      drives.Mount(letter, std::move(drive));
    }
    drives.SetCurrentDrive('D');
  }
  DriveTable drives;
  Dos dos{drives};
  MemoryDrive* memory[4] = {};
};

TEST_F(DriveServicesTest, CurrentDriveAndExistingDrives) {
  std::string drive = "junk";
  QueryCurrentDrive(dos, drive);
  EXPECT_EQ(drive, "D:");

  struct Case {
    const char* text;
    int exists;
  };
  // The first letter decides, in either case, and the rest of the text is ignored. An empty text
  // counts as no drive here.
  for (const Case& c : {Case{"A", 1}, Case{"c", 1}, Case{"C:\\X", 1}, Case{"B", 0}, Case{"Z", 0}, Case{"", 0}}) {
    int result = 7;
    DriveExists(dos, c.text, result);
    EXPECT_EQ(result, c.exists) << c.text;
    EXPECT_EQ(drives.CurrentDrive(), 'D');
  }

  std::string list = "X";
  ValidDrives(dos, list);
  // The letters are appended to what the caller's text already holds.
  EXPECT_EQ(list, "XACD");
}

TEST_F(DriveServicesTest, DriveTypeByMediaByte) {
  struct Case {
    int media;
    int type;
    const char* description;
  };
  const Case cases[] = {
      {0xF0, 0, "3.5 inch DS/HD, or Other."},
      {0xF8, 1, "Fixed Disk Drive."},
      {0xF9, 2, "5.25 inch DS/HD, or 3.5 inch DS/DD."},
      {0xFC, 3, "5.25 inch SS/DD."},
      {0xFD, 4, "5.25 inch DS/DD."},
      {0xFE, 5, "5.25 inch SS/DD, 8 Sector."},
      {0xFF, 6, "5.25 inch DS/DD, 8 Sector."},
      {0xFA, 99, "before"},  // unknown: both stay
  };
  for (const Case& c : cases) {
    memory[0]->media = static_cast<std::uint8_t>(c.media);
    std::string drive = "a", description = "before";
    int type = 99;
    DriveType(dos, drive, description, type);
    EXPECT_EQ(type, c.type) << c.media;
    EXPECT_EQ(description, c.description);
  }

  std::string none = "B", description = "before";
  int type = 99;
  DriveType(dos, none, description, type);
  EXPECT_EQ(type, 99);

  std::string empty;
  memory[3]->media = 0xF8;
  DriveType(dos, empty, description, type);
  EXPECT_EQ(empty, "D:") << "an empty text becomes the current drive";
  EXPECT_EQ(type, 1);
}

TEST_F(DriveServicesTest, FiguresAndTotalsAreUnsigned) {
  // Total clusters, sectors per cluster, bytes per sector, free clusters. 40000 is above 32767, so
  // a signed 16-bit reading would turn it into -25536.
  memory[2]->figures = {40000, 64, 512, 10000};
  std::string drive = "c";
  int total = 0, perCluster = 0, perSector = 0, free = 0;
  DiskFigures(dos, drive, total, perCluster, perSector, free);
  EXPECT_EQ(total, 40000);
  EXPECT_EQ(perCluster, 64);
  EXPECT_EQ(perSector, 512);
  EXPECT_EQ(free, 10000);

  std::int64_t totalBytes = 0, freeBytes = 0, usedBytes = 0;
  DiskTotals(dos, drive, totalBytes, freeBytes, usedBytes);
  // 40000 * 64 * 512 is 1310720000, which still fits an int before it is widened.
  EXPECT_EQ(totalBytes, 40000 * 64 * 512);
  EXPECT_EQ(freeBytes, 10000 * 64 * 512);
  EXPECT_EQ(usedBytes, totalBytes - freeBytes);

  std::string missing = "Q";
  DiskFigures(dos, missing, total, perCluster, perSector, free);
  // A drive that is not there is reported by -1 in the sectors per cluster.
  EXPECT_EQ(perCluster, -1);

  std::string empty;
  memory[3]->figures = {100, 2, 512, 50};
  DiskTotals(dos, empty, totalBytes, freeBytes, usedBytes);
  EXPECT_EQ(empty, "D:");
  EXPECT_EQ(totalBytes, 100 * 2 * 512);
}

}  // namespace
