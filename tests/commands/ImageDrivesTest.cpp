// The browsing commands over FAT images made and read by mtools and dosfstools.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "commands/DirList.h"
#include "support/CommandRig.h"
#include "support/ImageFixture.h"

namespace {

namespace fs = std::filesystem;

// Gives the first number that follows label in text, or -1 if there is none. The label is used as
// a regular expression, so parentheses in it must come escaped. A 0x in front selects base 16:
// "0xf0" gives 240, while "512" is read as decimal.
long long Field(const std::string& text, const std::string& label) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(label + R"(:? *(0x)?([0-9a-f]+))"))) return -1;
  return std::stoll(match[2].str(), nullptr, match[1].matched ? 16 : 10);
}

// The figures of an image as minfo and mdir, tools we did not write, report them.
struct ImageFigures {
  // The order of the members matters, since FiguresByMtools fills them by position.
  long long bytesPerSector, sectorsPerCluster, totalClusters, freeBytes, media;
};

ImageFigures FiguresByMtools(const fs::path& image) {
  const std::string info = RunTool("minfo -i " + ShellQuote(image.string()) + " ::").output;
  const long long bytes = Field(info, "sector size");
  const long long cluster = Field(info, "cluster size");
  long long sectors = Field(info, "small size");
  // A sector count that does not fit the 16-bit small field is kept in the big one, and the small
  // one is then zero.
  if (sectors == 0) sectors = Field(info, "big size");
  // What is left for files once the boot sectors, the FATs and the root directory are taken off,
  // at 32 bytes for each root slot. For a usual 1.44 MB diskette that is 2880 - 1 - 2 * 9 - 224 *
  // 32 / 512 = 2847 sectors, or as many clusters at one sector each.
  const long long data = sectors - Field(info, "reserved \\(boot\\) sectors") -
                         Field(info, "fats") * Field(info, "sectors per fat") -
                         Field(info, "max available root directory slots") * 32 / bytes;
  const std::string dir = RunTool("mdir -i " + ShellQuote(image.string()) + " ::").output;
  std::smatch match;
  std::regex_search(dir, match, std::regex(R"(([0-9 ]+) bytes free)"));
  std::string freeText = match[1].str();
  // mdir groups the digits with blanks, as in "1 457 664", and stoll would stop at the first gap
  // and return 1.
  freeText.erase(std::remove(freeText.begin(), freeText.end(), ' '), freeText.end());
  return {bytes, cluster, data / cluster, std::stoll(freeText), Field(info, "media descriptor byte")};
}

// A rig with an empty host drive C: and drive A: over a fresh image of the
// format made by mformat or mkfs.fat, tools we did not write.
fs::path AddImage(CommandRig& rig, const std::string& format, const std::vector<std::string>& options = {}) {
  rig.AddDrive('C');
  const fs::path image = rig.temp / "disk.img";
  const std::string path = ShellQuote(image.string());
  // mkfs.fat counts in blocks of 1024 bytes, so 20480 makes a disk of 20 MiB. mformat takes its
  // format name as the size in KB.
  const std::string command = format == "FAT16" ? "mkfs.fat -F 16 -C " + path + " 20480"
                                                : "mformat -C -f " + format + " -i " + path + " ::";
  const ToolResult made = RunTool(command);
  // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_EQ(made.status, 0) << command << "\n" << made.output;
  rig.AddDrivePath('A', image, options);
  return image;
}

void CopyIn(const fs::path& image, const fs::path& file, const std::string& name) {
  // The -m option keeps the host file's time stamp, on which the tests of dates and times rely.
  const std::string command = "mcopy -m -i " + ShellQuote(image.string()) + " " + ShellQuote(file.string()) +
                              " ::" + name;
  const ToolResult copied = RunTool(command);
  ASSERT_EQ(copied.status, 0) << command << "\n" << copied.output;
}

long long Figure(const Screen& screen, int row) { return std::stoll(ShownText(screen, row, 39, 36)); }

}  // namespace

TEST(ImageDrivesTest, DriveInfoEqualsWhatMinfoAndMdirReport) {
  // The formats 720 and 1200 share the media byte 0xF9, which is why its text names two kinds of
  // diskette.
  const std::map<long long, std::string> types{{0xFD, "5.25 inch DS/DD."},
                                               {0xF9, "5.25 inch DS/HD, or 3.5 inch DS/DD."},
                                               {0xF0, "3.5 inch DS/HD, or Other."},
                                               {0xF8, "Fixed Disk Drive."}};
  for (const char* format : {"360", "720", "1200", "1440", "FAT16"}) {
    SCOPED_TRACE(format);
    CommandRig rig;
    const fs::path image = AddImage(rig, format);
    // Some space has to be in use, or free and total would be equal and a mix-up of the two would
    // go unnoticed. With clusters of 512 bytes the 5000 bytes take ten of them, 5120 bytes.
    rig.AddFile('C', "payload.bin", std::string(5000, 'p'));
    CopyIn(image, rig.Root('C') / "payload.bin", "PAYLOAD.BIN");
    const ImageFigures expected = FiguresByMtools(image);
    rig.Run(8, Keys({"A", " "}));

    const Screen& screen = rig.AtScriptKey(1);
    EXPECT_EQ(ShownText(screen, 7, 39, 36), types.at(expected.media));
    EXPECT_EQ(Figure(screen, 8), expected.totalClusters);
    EXPECT_EQ(Figure(screen, 9), expected.sectorsPerCluster);
    EXPECT_EQ(Figure(screen, 10), expected.bytesPerSector);
    // mdir reports free space in bytes only, so the free clusters on the screen are multiplied out
    // before they are compared.
    EXPECT_EQ(Figure(screen, 11) * expected.sectorsPerCluster * expected.bytesPerSector, expected.freeBytes);
    EXPECT_EQ(Figure(screen, 12), expected.totalClusters * expected.sectorsPerCluster * expected.bytesPerSector);
    EXPECT_EQ(Figure(screen, 14), expected.freeBytes);
    EXPECT_EQ(Figure(screen, 13) + Figure(screen, 14), Figure(screen, 12));
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(ImageDrivesTest, VolumeIdShowsTheLabelMlabelSet) {
  for (const char* label : {"WORK", "MY DISK"}) {
    CommandRig rig;
    const fs::path image = AddImage(rig, "1440");
    ASSERT_EQ(RunTool("mlabel -i " + ShellQuote(image.string()) + " " + ShellQuote(std::string("::") + label)).status,
              0);
    rig.Run(9, Keys({"A", " "}));
    std::string field = label;
    // A volume label has 11 characters, padded with blanks. With the 25 characters of text before
    // it that makes the 36 compared below, blanks included.
    field.resize(11, ' ');
    EXPECT_EQ(HeadlessConsole::Text(rig.AtScriptKey(1), 7, 23, 36), "Volume Id of drive A: is " + field);
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(ImageDrivesTest, DirListShowsWhatMdirShows) {
  CommandRig rig;
  const fs::path image = AddImage(rig, "1440");
  // The files cover an empty one, a name without extension, a size past 16 bits and a very short
  // name. They are not in the order of their names.
  const struct {
    const char* name;
    std::size_t size;
    const char* stamp;
  } files[] = {{"zz.txt", 0, "1999-12-31 23:58"}, {"readme", 700, "1980-01-01 00:00"},
               {"big.dat", 70000, "2005-06-07 08:09"}, {"a.b", 1, "1989-03-17 10:05"}};
  for (const auto& file : files) {
    // AddFile returns the path of the host file it made, which mcopy then carries into the image
    // along with its stamp.
    CopyIn(image, rig.AddFile('C', file.name, std::string(file.size, 'd'), file.stamp), file.name);
  }
  rig.Run(3, Keys({"A", " "}));

  std::vector<std::string> expected;
  for (const MdirEntry& file : Mdir(image.string())) {
    // mdir writes dates as YYYY-MM-DD and times as HH:MM.
    const auto field = [](const std::string& text, std::size_t at, std::size_t length) {
      // Braces refuse a narrowing conversion from int, so the parts of the date and time are cast
      // to the narrow types here.
      return static_cast<std::int8_t>(std::stoi(text.substr(at, length)));
    };
    const RowStamp stamp{static_cast<std::int16_t>(std::stoi(file.date.substr(0, 4))), field(file.date, 5, 2),
                         field(file.date, 8, 2), field(file.time, 0, 2), field(file.time, 3, 2)};
    expected.push_back(DirListLine({file.name, static_cast<std::int64_t>(file.size), stamp}));
  }
  // Each line starts with its name and the four names differ, so sorting whole lines gives the
  // order by name that the screen should have.
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(expected.size(), 4u);

  const Screen& screen = rig.AtScriptKey(1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ShownText(screen, 6 + static_cast<int>(i), 22, 52), expected[i]);
  }
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(ImageDrivesTest, StampIsSeenByMdir) {
  const struct {
    const char* date;
    const char* stored;
  } cases[] = {{"12/25/89", "1989-12-25 14:30"}, {"01/15/24", "2024-01-15 14:30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    CommandRig rig;
    const fs::path image = AddImage(rig, "720");
    CopyIn(image, rig.AddFile('C', "note.txt", "n"), "NOTE.TXT");
    // This file does not match *.TXT and must still have its first stamp afterwards.
    CopyIn(image, rig.AddFile('C', "keep.dat", "k"), "KEEP.DAT");
    rig.Run(5, Keys({"A", "*.TXT", Key::Enter, Key::Enter, c.date, Key::Enter, "14:30", Key::Enter, " "}));

    std::map<std::string, std::string> stamps;
    for (const MdirEntry& file : Mdir(image.string())) stamps[file.name] = file.date + " " + file.time;
    EXPECT_EQ(stamps["NOTE.TXT"], c.stored);
    EXPECT_EQ(stamps["KEEP.DAT"], "1989-03-17 10:05");
    // The command wrote to the image, so the checking tool has to find its file system still
    // consistent.
    EXPECT_EQ(CheckImage(image.string()).status, 0);
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(ImageDrivesTest, StampOnAWriteLockedDiskGoesToTheErrorTrap) {
  CommandRig rig;
  const fs::path image = AddImage(rig, "360", {"readonly"});
  // mcopy writes to the image file directly, so the drive's readonly option does not hinder this
  // step.
  CopyIn(image, rig.AddFile('C', "note.txt", "n"), "NOTE.TXT");
  rig.Run(5, Keys({"A", "*.*", Key::Enter, Key::Enter, "12/25/89", Key::Enter, "14:30", Key::Enter}));

  const auto texts = rig.StatusTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Error in execution.  Error code is  70"), texts.end());
  // Read back with mdir, the file still has its first date, so nothing of the new stamp reached
  // the disk.
  EXPECT_EQ(Mdir(image.string()).at(0).date, "1989-03-17");
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(ImageDrivesTest, EveryCommandOffersARetryOnAnEmptyDriveAndEndsAtTheMenu) {
  for (int item = 3; item <= 9; ++item) {
    SCOPED_TRACE(item);
    CommandRig rig;
    rig.AddDrive('C');
    rig.AddDrivePath('A', rig.temp / "absent.img");
    // With no image behind A: the first try fails, y brings a second one and n gives up. That
    // makes two retry questions for each menu item from 3 to 9.
    rig.Run(item, Keys({"A", "y", "n"}));
    const auto texts = rig.StatusTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), WithRetryQuestion("Disk not ready.")), 2);
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}
