// The read-back of every diskette: a medium that changes a byte of a write
// and says it stored it is caught, the copy goes again onto the next
// diskette, and a Move's source stays until a copy of it reads back right.
#include <gtest/gtest.h>

#include "support/ImageFixture.h"
#include "support/TransferRig.h"

namespace {

namespace fs = std::filesystem;

struct Source {
  std::string name;
  std::size_t size;
};
const std::vector<Source> Sources = {{"A.DAT", 300000}, {"B.DAT", 200000}, {"C.DAT", 100000}};

std::vector<std::uint8_t> Bytes(std::size_t i) { return PatternBytes(Sources[i].size, static_cast<unsigned>(i + 7)); }

}  // namespace

TEST(TransferVerifyTest, ACopyAMediumChangedIsLoggedRemovedAndWrittenAgainOnTheNextDiskette) {
  struct Case {
    std::string what;
    int menuItem;  // 1 Copy, 2 Move
    std::optional<bool> verify;
  };
  for (const Case& c : {Case{"copy, verify by default", 1, std::nullopt}, Case{"move, verify by default", 2, std::nullopt},
                        Case{"copy, --no-verify", 1, false}}) {
    SCOPED_TRACE(c.what);
    TransferRig rig;
    rig.AddHostDrive('C');
    rig.AddImageSet('A', "1.44M");
    for (std::size_t i = 0; i < Sources.size(); ++i) {
      const std::vector<std::uint8_t> bytes = Bytes(i);
      rig.AddFile('C', Sources[i].name, std::string(bytes.begin(), bytes.end()));
    }
    rig.state.Verify = c.verify;
    rig.Watched('A').lieAbout = "A:\\B.DAT";
    rig.Watched('A').liesLeft = 1;
    Answers answers;
    const bool verified = c.verify.value_or(true);
    // The copy that failed its read-back asks for the next diskette.
    if (verified) answers.after = {Key::Space};
    rig.Run(c.menuItem, DialogueKeys(answers));

    const std::string first = rig.Member('A', 1).string(), second = rig.Member('A', 2).string();
    EXPECT_EQ(CheckImage(first).status, 0) << CheckImage(first).output;
    if (!verified) {
      // What a read-back is for: the medium holds another byte, unseen.
      EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
      EXPECT_NE(Mtype(first, "::/B.DAT"), Bytes(1));
      EXPECT_FALSE(fs::exists(second));
      continue;
    }
    const std::vector<std::string> log = rig.LogLines();
    ASSERT_EQ(log.size(), 2u) << rig.Log();
    EXPECT_NE(log[1].find("Verify failed"), std::string::npos) << log[1];
    EXPECT_NE(log[1].find("B.DAT"), std::string::npos) << log[1];
    EXPECT_EQ(Mtype(first, "::/A.DAT"), Bytes(0));
    EXPECT_EQ(Mtype(first, "::/C.DAT"), Bytes(2));
    EXPECT_FALSE(Mtype(first, "::/B.DAT"));
    EXPECT_EQ(CheckImage(second).status, 0);
    EXPECT_EQ(Mtype(second, "::/B.DAT"), Bytes(1));
    // Each source of a Move went once a copy of it read back right.
    for (const Source& source : Sources) EXPECT_EQ(fs::exists(rig.Root('C') / source.name), c.menuItem == 1) << source.name;
  }
}

TEST(TransferVerifyTest, AMoveKeepsTheSourceOfACopyThatNeverReadsBackRight) {
  TransferRig rig;
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  const std::vector<std::uint8_t> bytes = Bytes(1);
  rig.AddFile('C', "B.DAT", std::string(bytes.begin(), bytes.end()));
  rig.state.Verify = true;
  rig.Watched('A').lieAbout = "A:\\B.DAT";
  rig.Watched('A').liesLeft = 5;
  Answers answers;
  // Every diskette lies: the user gives up at the second prompt.
  answers.after = {Key::Space, 'Q'};
  rig.Run(2, DialogueKeys(answers));
  EXPECT_TRUE(fs::exists(rig.Root('C') / "B.DAT"));
  EXPECT_EQ(ReadHostFile((rig.Root('C') / "B.DAT").string()), bytes);
  for (int member = 1; member <= 2; ++member) EXPECT_FALSE(Mtype(rig.Member('A', member).string(), "::/B.DAT"));
}
