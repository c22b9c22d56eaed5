// Copies onto FAT images carry long names; a fixed target that cannot take
// one logs it.
#include <gtest/gtest.h>

#include "fat/FatFormat.h"
#include "support/ImageFixture.h"
#include "support/TransferRig.h"
#include "support/ImageMount.h"

namespace fs = std::filesystem;

// The target is a fixed disk, so a root without room for a long name cannot be answered by asking
// for another diskette: the file is still copied, under its short name, and the loss is logged.
TEST(TransferLongNameTest, ACopyCarriesLongNamesAndOnAFixedDiskLogsTheOneTheRootHasNoRoomFor) {
  TransferRig rig;
  rig.AddHostDrive('H');
  const fs::path source = rig.temp / "source.img", target = rig.temp / "target.img";
  std::string error;
  ASSERT_TRUE(FormatImage(source.string(), DisketteFormat::M1_44, "", error)) << error;
  // A FAT16 volume of 32768 blocks of 1 KB, far more than two files of 5000 bytes need, so only
  // root entries can run short.
  ASSERT_EQ(RunTool("mkfs.fat -F 16 -C " + ShellQuote(target.string()) + " 32768").status, 0);
  const fs::path host = rig.temp / "bytes";
  WriteHostFile(host.string(), PatternBytes(5000, 4));
  for (const char* name : {"::/Annual report 2026.doc", "::/Zebra crossing notes.txt"})
    ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(source.string()) + " " + ShellQuote(host.string()) + " " +
                      ShellQuote(name)).status, 0);
  {
    // 507 of the 512 root entries taken: the first name takes three, the
    // second finds two.
    std::unique_ptr<Drive> drive = MountImage(target.string());
    // Empty files take no clusters. Both long names need two long-name entries and a short one, so
    // 510 are taken after the first and the second has room for its short entry only.
    for (int i = 0; i < 507; ++i) ASSERT_TRUE(PutFile(*drive, {"F" + std::to_string(i)}, {}, {1990, 1, 1, 0, 0, 0}));
    drive->Flush();
  }
  rig.AddImage('C', source);
  rig.AddImage('D', target);
  Answers answers;
  answers.target = "D";
  answers.estimate = "";
  rig.Run(1, DialogueKeys(answers));

  const ToolResult check = CheckImage(target.string());
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolResult listing = RunTool("mdir -b -i " + ShellQuote(target.string()) + " ::");
  EXPECT_NE(listing.output.find("::/Annual report 2026.doc\n"), std::string::npos) << listing.output;
  // mdir -b shows a long name where there is one, so the alias here proves that none was stored.
  EXPECT_NE(listing.output.find("::/ZEBRAC~1.TXT\n"), std::string::npos) << listing.output;
  EXPECT_EQ(Mtype(target.string(), "::/Annual report 2026.doc"), PatternBytes(5000, 4));
  EXPECT_EQ(Mtype(target.string(), "::/ZEBRAC~1.TXT"), PatternBytes(5000, 4));
  const std::vector<std::string> log = rig.LogLines();
  // One line besides the error: the first file, whose long name fitted, must log nothing.
  ASSERT_EQ(log.size(), 2u) << rig.Log();
  EXPECT_EQ(log[1].substr(0, 14), "Error copying ");
  EXPECT_NE(log[1].find("ZEBRAC~1.TXT"), std::string::npos) << log[1];
  // The expected ending is 32 characters long, both leading blanks included.
  EXPECT_EQ(log[1].substr(log[1].size() - 32), "  Long name kept as ZEBRAC~1.TXT");
}
