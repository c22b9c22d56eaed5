// Host drives under whole commands: names that stay bound while a Move
// deletes its sources, copies that take their names only when whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/HostDrive.h"
#include "support/TransferRig.h"

namespace {

namespace fs = std::filesystem;

std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> HostNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HostDriveCommandTest, MoveOfLongNamesKeepsEachAliasOnItsFile) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('D');
  for (int i = 0; i < 6; ++i) rig.AddFile('C', "longname_" + std::to_string(i) + ".txt", "file " + std::to_string(i));
  // What Dir List shows before the Move.
  std::map<std::string, std::string> shown;
  const std::vector<DirRecord> listed = *rig.drives.Find('C')->ListDirectory({});
  for (const DirRecord& record : listed) {
    shown[record.name] = HostText(rig.Root('C') / ("longname_" + std::string(1, record.name[7] - 1) + ".txt"));
  }
  ASSERT_EQ(shown.size(), 6u);
  ASSERT_EQ(shown.at("LONGNA~1.TXT"), "file 0");

  Answers answers;
  answers.target = "D";
  answers.estimate = "";
  rig.Run(2, DialogueKeys(answers));

  EXPECT_EQ(rig.LogLines().size(), 1u) << "no failure lines";
  // Each file under its own name, and the next command shows it under the
  // alias it had before.
  for (int i = 0; i < 6; ++i) {
    const std::string name = "longname_" + std::to_string(i) + ".txt";
    EXPECT_EQ(HostText(rig.Root('D') / name), "file " + std::to_string(i)) << name;
  }
  EXPECT_EQ(HostNames(rig.Root('C')), std::vector<std::string>{}) << "every source moved";
  EXPECT_EQ(HostNames(rig.Root('D')).size(), 6u);
  Drive& target = *rig.drives.Find('D');
  target.BeginCommand();
  for (const auto& [name, text] : shown) {
    const std::unique_ptr<FileReader> reader = target.OpenRead({name});
    ASSERT_TRUE(reader) << name;
    std::string read(64, '\0');
    read.resize(static_cast<std::size_t>(reader->Read(reinterpret_cast<std::uint8_t*>(read.data()), read.size())));
    EXPECT_EQ(read, text) << name;
  }
}

TEST(HostDriveCommandTest, AMoveReplacesATargetWhoseHostNameIsInLowerCase) {
  // The old file goes, the copy comes under the DOS name: that name, given
  // out for the old file, names the copy for the check before the source goes.
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('D');
  rig.AddFile('C', "REPORT.TXT", "new report");
  std::ofstream(rig.Root('D') / "report.txt") << "old";
  Answers answers;
  answers.target = "D";
  answers.estimate = "";
  rig.Run(2, DialogueKeys(answers));
  EXPECT_EQ(rig.LogLines().size(), 1u) << "no failure lines";
  EXPECT_EQ(HostNames(rig.Root('C')), std::vector<std::string>{}) << "the source moved";
  EXPECT_EQ(HostNames(rig.Root('D')), std::vector<std::string>{"REPORT.TXT"});
  EXPECT_EQ(HostText(rig.Root('D') / "REPORT.TXT"), "new report");
}

}  // namespace
