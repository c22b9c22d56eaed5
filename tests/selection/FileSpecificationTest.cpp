/*
 * Checks the prompt for a file specification and the test that excludes files by a piece of their
 * name. AskFileSpecification reads queued keys and leaves its answer as the one entry of
 * Command.PatternList, or throws CommandAbandoned. IsExcluded looks for Command.ExclusionText
 * inside a name padded to 12 columns, so blanks in the text count as well.
 */
#include "selection/FileSpecification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/KeyCode.h"
#include "shell/CommandAbandoned.h"
#include "support/SelectionFixtures.h"
#include "support/ShellFakes.h"

namespace {

TEST(FileSpecificationTest, AnswerBecomesTheOnePattern) {
  struct Case {
    std::vector<KeyCode> keys;
    std::string pattern;
    int beeps;
  };
  std::vector<KeyCode> typed{'*', '.', 't', 'x', 't', Key::Enter};
  std::vector<KeyCode> question{'a', '?', 'b', Key::Enter};
  // Esc hands over the field as it stands, in lower case and padded to 12, while Enter gives the
  // text in capitals without the padding.
  std::vector<KeyCode> escaped{'a', 'b', Key::Esc};
  std::vector<KeyCode> alias{'m', 'e', 'e', 't', 'i', 'n', '~', '1', '.', 't', '-', 't', Key::Enter};
  const std::vector<Case> cases{
      {typed, "*.TXT", 0},
      {alias, "MEETIN~1.T-T", 0},  // an alias, and a hyphen, can be typed
      {question, "AB", 1},                  // a question mark cannot be typed
      {{Key::Esc}, std::string(12, ' '), 0},  // Esc keeps the untouched field
      {escaped, "ab" + std::string(10, ' '), 0},
  };
  for (const Case& c : cases) {
    ShellRig rig;
    // Seven old patterns go in so that the size check shows they are replaced and not added to.
    rig.state.Command.PatternList.assign(7, "*.OLD");
    rig.device.PushKeys(c.keys);
    AskFileSpecification(rig.state);
    EXPECT_EQ(rig.state.Command.PatternList.size(), 1u);
    EXPECT_EQ(rig.state.Command.PatternList[0], c.pattern);
    EXPECT_EQ(std::count_if(rig.device.sounds.begin(), rig.device.sounds.end(),
                            [](const auto& s) { return s.kind == HeadlessConsole::Sound::Bell; }),
              c.beeps);
    EXPECT_EQ(HeadlessConsole::Text(rig.console.screen, 23, 16, 26), "Enter file specification: ");
  }
}

// Enter with nothing typed gives up the command, whereas Esc on the same empty field returns 12
// blanks as the pattern.
TEST(FileSpecificationTest, EnterOnTheEmptyFieldAbandons) {
  ShellRig rig;
  rig.device.PushKey(Key::Enter);
  EXPECT_THROW(AskFileSpecification(rig.state), CommandAbandoned);
}

TEST(FileSpecificationTest, ExclusionIsAPieceOfTheNameField) {
  struct Case {
    std::string exclusion;
    std::string name;
    bool excluded;
  };
  // Eight blanks match only where the padding is that long: A.B leaves 9 blanks and ABCD leaves 8,
  // but ABCDE leaves 7 and AB.TXT 6. An empty text excludes nothing.
  const std::vector<Case> cases{
      {"BAK", "OLD.BAK     ", true},
      {"BAK", "BAKERY.TXT  ", true},
      {"BAK", "MAIN.C      ", false},
      {"bak", "OLD.BAK     ", false},  // exact, character by character
      {".", "README.TXT  ", true},
      {".", "README      ", false},
      {"*", "README.TXT  ", false},  // no wildcards
      {"", "ANY.TXT     ", false},
      {std::string(8, ' '), "ABCD        ", true},   // at most 4 characters
      {std::string(8, ' '), "A.B         ", true},
      {std::string(8, ' '), "ABCDE       ", false},
      {std::string(8, ' '), "AB.TXT      ", false},
  };
  for (const Case& c : cases) {
    ShellRig rig;
    rig.state.Command.ExclusionText = c.exclusion;
    EXPECT_EQ(IsExcluded(rig.state, c.name), c.excluded) << "'" << c.exclusion << "' in " << c.name;
  }
}

}  // namespace
