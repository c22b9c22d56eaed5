#include <gtest/gtest.h>

#include "commands/CommandSteps.h"

TEST(CutPathToFitTest, KeepsTheLastPartWholeAndLeavesOutWholeDirectories) {
  const struct {
    const char* path;
    std::size_t width;
    const char* cut;
  } cases[] = {
      // What fits stays as it is.
      {"C:\\DOS\\COMMAND.COM", 50, "C:\\DOS\\COMMAND.COM"},
      {"C:\\DOS\\COMMAND.COM", 18, "C:\\DOS\\COMMAND.COM"},
      // Directories after the root give way, the deepest ones stay longest.
      {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\LONGNAME.TXT", 50,
       "C:\\...\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\LONGNAME.TXT"},
      {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\LONGNAME.TXT", 30, "C:\\...\\DDDDDDDD\\LONGNAME.TXT"},
      {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\LONGNAME.TXT", 19, "C:\\...\\LONGNAME.TXT"},
      // The blanks of a name field, and a directory text's last backslash,
      // belong to the last part.
      {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\NOTE.TXT     ", 30, "C:\\...\\CCCCCCCC\\NOTE.TXT     "},
      {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\", 29, "C:\\...\\CCCCCCCC\\DDDDDDDD\\"},
      // No room for the root in front: the start goes.
      {"C:\\AAAAAAAA\\BBBBBBBB\\LONGNAME.TXT", 15, "...LONGNAME.TXT"},
      {"C:\\AAAAAAAA\\BBBBBBBB\\LONGNAME.TXT", 10, "...AME.TXT"},
      {"C:\\ONEVERYLONGNAMEDFILE.TXT", 20, "...LONGNAMEDFILE.TXT"},
      {"C:\\AAAAAAAA\\B.TXT", 2, "XT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.width));
    const std::string cut = CutPathToFit(c.path, c.width);
    EXPECT_EQ(cut, c.cut);
    EXPECT_LE(cut.size(), c.width);
  }
}
