// Names on FAT images that every reader tells apart, and short names written
// in a DOS code page, checked with mtools.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "fat/FatFormat.h"
#include "support/ImageFixture.h"
#include "support/TransferRig.h"
#include "support/ImageMount.h"

namespace fs = std::filesystem;

namespace {

std::string Text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
}

// mdir's lines of the files in name order, without the volume's serial
// number and space.
std::string FileLines(const fs::path& image) {
  const std::string listing = RunTool("mdir -i " + ShellQuote(image.string()) + " ::").output;
  const std::size_t from = listing.find("Directory for"), to = listing.find(" files ");
  if (from == std::string::npos || to == std::string::npos) return listing;
  std::vector<std::string> lines;
  std::istringstream in(listing.substr(from, to - from));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

std::string BareListing(const fs::path& image, const std::string& directory = "::") {
  return RunTool("mdir -b -i " + ShellQuote(image.string()) + " " + directory).output;
}

fs::path BlankImage(const fs::path& path) {
  std::string error;
  EXPECT_TRUE(FormatImage(path.string(), DisketteFormat::M1_44, "", error)) << error;
  return path;
}

// mcopy of a file of the text onto the image under the name, in the code page.
void Mcopy(const fs::path& image, const std::string& name, const std::string& text, const char* codePage = "850") {
  const fs::path host = image.parent_path() / "mcopy-source", config = image.parent_path() / "mtoolsrc";
  WriteHostFile(host.string(), std::vector<std::uint8_t>(text.begin(), text.end()));
  const std::string line = std::string("DEFAULT_CODEPAGE=") + codePage + "\n";
  WriteHostFile(config.string(), std::vector<std::uint8_t>(line.begin(), line.end()));
  ASSERT_EQ(RunTool("MTOOLSRC=" + ShellQuote(config.string()) + " mcopy -i " + ShellQuote(image.string()) + " " +
                    ShellQuote(host.string()) + " " + ShellQuote("::/" + name))
                .status,
            0)
      << name;
}

}  // namespace

TEST(TransferNamesTest, NamesEqualInEitherCaseTakeNumbersThatARerunKeeps) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  const fs::path image = BlankImage(rig.temp / "target.img");
  rig.AddImage('A', image);
  rig.AddFile('C', "README.TXT", "upper");
  rig.AddFile('C', "Readme.txt", "mixed");
  rig.AddFile('C', "readme.txt", "lower");
  // Every run copies the same three files again: each replaces its own copy.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Answers answers;
    rig.Run(1, DialogueKeys(answers));

    const ToolResult check = CheckImage(image.string());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(BareListing(image), "::/README.TXT\n::/Readme (2).txt\n::/readme (3).txt\n");
    EXPECT_EQ(Text(Mtype(image.string(), "::/README.TXT")), "upper");
    EXPECT_EQ(Text(Mtype(image.string(), "::/Readme (2).txt")), "mixed");
    EXPECT_EQ(Text(Mtype(image.string(), "::/readme (3).txt")), "lower");
    const std::vector<std::string> log = rig.LogLines();
    ASSERT_EQ(log.size(), 3u) << rig.Log();
    EXPECT_EQ(log[1], "Error copying C:\\README~1.TXT  Name Readme.txt kept as Readme (2).txt");
    EXPECT_EQ(log[2], "Error copying C:\\README~2.TXT  Name readme.txt kept as readme (3).txt");
  }
}

TEST(TransferNamesTest, AMoveUnderANewDosNameDeletesItsSourceOnceTheCopyIsWhole) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  const fs::path image = BlankImage(rig.temp / "target.img");
  {
    // As an earlier copy of "Notes.txt" left it, beside a NOTES.TXT since gone.
    std::unique_ptr<Drive> drive = MountImage(image.string());
    std::unique_ptr<FileWriter> writer = drive->Create({"NOTES~1.TXT"});
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->Write(reinterpret_cast<const std::uint8_t*>("older"), 5), 5);
    ASSERT_TRUE(writer->SetLongName("Notes.txt"));
    ASSERT_TRUE(writer->Commit({1990, 1, 1, 0, 0, 0}));
    drive->Flush();
  }
  rig.AddImage('A', image);
  rig.AddFile('C', "NOTES.TXT", "moved");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // Its short name is the other's long one in another case: both change.
    Answers answers;
    rig.Run(2, DialogueKeys(answers));
    EXPECT_EQ(BareListing(image), "::/Notes.txt\n::/NOTES (2).TXT\n");
    EXPECT_EQ(Text(Mtype(image.string(), "::/NOTES~2.TXT")), "moved");
    EXPECT_EQ(Text(Mtype(image.string(), "::/Notes.txt")), "older");
    EXPECT_FALSE(fs::exists(rig.Root('C') / "NOTES.TXT"));
    const std::vector<std::string> log = rig.LogLines();
    ASSERT_EQ(log.size(), 2u) << rig.Log();
    EXPECT_TRUE(std::regex_match(log[1], std::regex(R"(Error moving C:\\NOTES\.TXT +Name NOTES\.TXT kept as NOTES \(2\)\.TXT)")))
        << log[1];
    // Moved again: it takes the place of its own earlier copy.
    rig.AddFile('C', "NOTES.TXT", "moved");
  }
}

TEST(TransferNamesTest, ShortNamesInACodePageReachAHostFolderAndAnotherImageInTheirCase) {
  // mtools keeps these as short names in code page 850 (café.txt by its case
  // bits alone), the last with a long name.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"café.txt", "one"}, {"CAFÉ2.TXT", "two"}, {"Ünïcödé файл.txt", "three"}};
  TransferRig rig;
  rig.AddHostDrive('H');
  const fs::path host = rig.AddHostDrive('D');
  const fs::path source = BlankImage(rig.temp / "source.img"), target = BlankImage(rig.temp / "target.img");
  for (const auto& [name, text] : files) Mcopy(source, name, text);
  rig.AddImage('C', source);
  rig.AddImage('A', target);

  Answers toHost;
  toHost.target = "D";
  toHost.estimate = "";
  rig.Run(1, DialogueKeys(toHost));
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  for (const auto& [name, text] : files) {
    const std::vector<std::uint8_t> bytes = ReadHostFile((host / name).string());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text) << name;
  }

  Answers toImage;
  rig.Run(1, DialogueKeys(toImage));
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  const ToolResult check = CheckImage(target.string());
  EXPECT_EQ(check.status, 0) << check.output;
  // As mtools wrote them: the case bits, and a long name only where they
  // do not give the name.
  EXPECT_EQ(FileLines(target), FileLines(source));
  for (const auto& [name, text] : files) EXPECT_EQ(Text(Mtype(target.string(), "::/" + name)), text) << name;
}

TEST(TransferNamesTest, TheMappingsCodePageReadsTheShortNames) {
  // Byte 0x9D is Ø in code page 850 and ¥ in 437.
  struct Case {
    std::vector<std::string> options;
    std::string hostName;
  };
  const std::vector<Case> cases = {{{}, "ØRE.TXT"}, {{"codepage=850"}, "ØRE.TXT"}, {{"codepage=437"}, "¥RE.TXT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostName);
    TransferRig rig;
    rig.AddHostDrive('H');
    const fs::path host = rig.AddHostDrive('D');
    const fs::path source = BlankImage(rig.temp / "source.img");
    Mcopy(source, "ØRE.TXT", "bytes");
    const std::vector<std::uint8_t> bytes = ReadHostFile(source.string());
    ASSERT_NE(std::find(bytes.begin() + 19 * 512, bytes.begin() + 20 * 512, 0x9D), bytes.begin() + 20 * 512);
    rig.AddImage('C', source, c.options);
    Answers answers;
    answers.target = "D";
    answers.estimate = "";
    rig.Run(1, DialogueKeys(answers));
    const std::vector<std::uint8_t> copy = ReadHostFile((host / c.hostName).string());
    EXPECT_EQ(std::string(copy.begin(), copy.end()), "bytes") << rig.Log();
  }
}

TEST(TransferNamesTest, AFileThatOnlySharesTheCopysDosAliasKeepsItsData) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  const fs::path image = BlankImage(rig.temp / "target.img");
  Mcopy(image, "Readme first.txt", "first");
  rig.AddImage('A', image);
  // Its DOS name on the host is the alias the image gave the other file.
  rig.AddFile('C', "Readme second.txt", "second");
  // Copied twice, then moved: each replaces its own copy alone.
  for (const int menuItem : {1, 1, 2}) {
    SCOPED_TRACE(menuItem);
    Answers answers;
    rig.Run(menuItem, DialogueKeys(answers));
    const ToolResult check = CheckImage(image.string());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(BareListing(image), "::/Readme first.txt\n::/Readme second.txt\n");
    EXPECT_EQ(Text(Mtype(image.string(), "::/README~1.TXT")), "first");
    EXPECT_EQ(Text(Mtype(image.string(), "::/README~2.TXT")), "second");
    EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  }
  EXPECT_FALSE(fs::exists(rig.Root('C') / "Readme second.txt"));
}
