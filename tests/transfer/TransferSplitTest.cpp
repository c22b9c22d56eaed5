// A file larger than a diskette goes in parts on consecutive diskettes, each
// a plain file under the file's name and folder, the catalogue telling them.
#include <gtest/gtest.h>

#include "drive/Sha256.h"
#include "support/ImageFixture.h"
#include "support/TransferRig.h"
#include "transfer/Catalogue.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

TEST(TransferSplitTest, AFileLargerThanADisketteIsWrittenInPartsThatCatGivesBack) {
  for (const int menuItem : {1, 2}) {
    SCOPED_TRACE(menuItem == 1 ? "copy" : "move");
    TransferRig rig;
    rig.AddHostDrive('C');
    rig.AddImageSet('A', "1.44M");
    rig.state.Catalogues = true;
    rig.state.Verify = true;
    rig.state.SplitFiles = true;
    const std::vector<std::uint8_t> big = PatternBytes(3500000, 3), small = PatternBytes(50000, 4);
    rig.AddFile('C', "HUGE.BIN", Text(big));
    rig.AddFile('C', "SMALL.TXT", Text(small));
    Answers answers;
    answers.after = {Key::Space, Key::Space};
    rig.Run(menuItem, DialogueKeys(answers));

    EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
    EXPECT_FALSE(fs::exists(rig.Member('A', 4)));
    std::string joined;
    for (int member = 1; member <= 3; ++member) {
      const std::string image = rig.Member('A', member).string();
      EXPECT_EQ(CheckImage(image).status, 0) << image;
      const std::optional<std::vector<std::uint8_t>> part = Mtype(image, "::/HUGE.BIN");
      ASSERT_TRUE(part) << image;
      joined += Text(*part);
    }
    EXPECT_EQ(joined, Text(big));
    const std::optional<std::vector<std::uint8_t>> last = Mtype(rig.Member('A', 3).string(), "::/KORVANE.CAT");
    ASSERT_TRUE(last);
    const CatalogueReading reading = ParseCatalogue(Text(*last));
    ASSERT_EQ(reading.Fault, CatalogueFault::None);
    const FileParts parts = PartsOf(reading.Value, "HUGE.BIN");
    EXPECT_TRUE(parts.Complete);
    ASSERT_EQ(parts.Parts.size(), 3u);
    for (const CatalogueRow& row : parts.Parts) {
      EXPECT_EQ(row.Diskette, row.Part);
      EXPECT_EQ(row.WholeSha256, Sha256::HexOf(Text(big)));
      EXPECT_TRUE(row.Verified);
    }
    // A Move gives the source up once every part is on its diskette.
    EXPECT_EQ(fs::exists(rig.Root('C') / "HUGE.BIN"), menuItem == 1);
  }
}
