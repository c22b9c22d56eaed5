#include <gtest/gtest.h>

#include <filesystem>

#include "commands/DriveInfo.h"
#include "support/CommandRig.h"

namespace {

long long Figure(const Screen& screen, int row) { return std::stoll(ShownText(screen, row, 39, 36)); }

}  // namespace

TEST(DriveInfoTest, ShowsTheLabelsTypeAndFiguresOfAHostDrive) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.Run(8, Keys({"C", Key::F(1)}));

  const Screen& screen = rig.AtScriptKey(1);
  const char* labels[] = {"           Type:", " Total Clusters:", "Sectors/Cluster:", "   Bytes/Sector:",
                          "  Free Clusters:", "    Total Bytes:", "     Bytes Used:", "     Bytes Free:"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(HeadlessConsole::Text(screen, 7 + i, 22, 16), labels[i]);
    EXPECT_EQ(screen.At(7 + i, 22).attr, 0x20);
    EXPECT_EQ(screen.At(7 + i, 39).attr, 0x2E);
  }
  EXPECT_EQ(ShownText(screen, 7, 39, 36), "Fixed Disk Drive.");
  for (int row = 8; row <= 14; ++row) {
    EXPECT_EQ(screen.At(row, 39).ch, ' ');  // a number: a blank, the digits, a blank
    EXPECT_NE(screen.At(row, 40).ch, ' ');
  }
  const long long clusters = Figure(screen, 8), sectors = Figure(screen, 9), bytes = Figure(screen, 10);
  const long long freeClusters = Figure(screen, 11);
  const long long total = Figure(screen, 12), used = Figure(screen, 13), free = Figure(screen, 14);
  // The byte figures are the host disk's own, however large it is: what is
  // in use and what is free to write (blocks kept back for the superuser are
  // neither).
  const std::filesystem::space_info space = std::filesystem::space(rig.Root('C'));
  EXPECT_EQ(total, static_cast<long long>(space.capacity - space.free + space.available));
  EXPECT_EQ(used + free, total);
  EXPECT_NEAR(static_cast<double>(free), static_cast<double>(space.available), 2e9);  // others write meanwhile
  EXPECT_NEAR(static_cast<double>(used), static_cast<double>(space.capacity - space.free), 2e9);
  // The cluster figures keep within 16 bits and tell the same story: the
  // cluster grows with the disk.
  EXPECT_EQ(bytes, 512);
  const double cluster = static_cast<double>(sectors * bytes);
  if (static_cast<double>(total) / cluster <= 65535) {
    EXPECT_NEAR(static_cast<double>(clusters) * cluster, static_cast<double>(total), cluster);
    EXPECT_NEAR(static_cast<double>(freeClusters) * cluster, static_cast<double>(free), cluster + 2e9);
  } else {
    EXPECT_EQ(clusters, 65535);
  }
  EXPECT_LE(freeClusters, clusters);
  EXPECT_EQ(ShownText(screen, 23, 16, 59), "Press any key when ready ...");
  EXPECT_TRUE(rig.MenuShownAfter());
}
