/*
 * Checks the input and output on the status row: the one-line field editor, messages, yes/no and
 * one-key questions, the attention beep and the clearing of the work area. Tests queue keys on the
 * rig, call one function and look at its result, the screen cells, the sounds and the clock. A
 * call that waits for a key needs it queued beforehand. The main screen is not drawn here, so
 * cells a function leaves alone keep their default or whatever the test put there.
 */
#include "shell/StatusLine.h"

#include <gtest/gtest.h>

#include "shell/CommandAbandoned.h"
#include "support/ShellFakes.h"

namespace {

using Sound = HeadlessConsole::Sound;

class StatusLineTest : public ::testing::Test {
 protected:
  std::string Row(int row, int column, int length) {
    return HeadlessConsole::Text(rig.console.screen, row, column, length);
  }
  ShellRig rig;
};

// One run of the field editor. Where abandons is set, expected is not looked at.
struct FieldCase {
  const char* name;
  std::vector<KeyCode> keys;
  int width;
  bool emptyAllowed;
  bool abandons;
  std::string expected;
};

class ReadFieldCasesTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ReadFieldCasesTest, GivesTheTextOrAbandons) {
  const FieldCase& c = GetParam();
  ShellRig rig;
  rig.device.PushKeys(c.keys);
  rig.state.EmptyAllowed = c.emptyAllowed;
  if (c.abandons) {
    EXPECT_THROW(ReadField(rig.state, c.width, 43), CommandAbandoned);
  } else {
    EXPECT_EQ(ReadField(rig.state, c.width, 43), c.expected);
  }
  // Every queued key must have been used, so a field that ended too early is noticed even when its
  // text is right.
  EXPECT_EQ(rig.device.KeysLeft(), 0u);
}

// Turns each character into a key press and adds the key that ends the field.
std::vector<KeyCode> Typed(const std::string& text, KeyCode end) {
  std::vector<KeyCode> keys(text.begin(), text.end());
  keys.push_back(end);
  return keys;
}

// Esc hands back the field as it stands, so abC in a width of 8 keeps its case and gets 5 blanks.
// The other end keys upper-case the text and trim its end but keep leading blanks. The test for
// empty comes after the trimming, which is why three typed blanks abandon, while Esc on an
// untouched field gives 8 blanks and does not.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReadFieldCasesTest,
    ::testing::Values(
        FieldCase{"EscKeepsCaseAndPadding", Typed("abC", Key::Esc), 8, false, false, "abC     "},
        FieldCase{"EscOnUntouchedFieldIsBlanksNotEmpty", Typed("", Key::Esc), 8, false, false,
                  "        "},
        FieldCase{"EnterUpperCasesAndTrimsTheEnd", Typed(" a.b", Key::Enter), 8, false, false,
                  " A.B"},
        FieldCase{"CtrlEnterEndsLikeEnter", Typed("x", Key::CtrlEnter), 8, false, false, "X"},
        FieldCase{"TabEndsLikeEnter", Typed("x", Key::Tab), 8, false, false, "X"},
        FieldCase{"ShiftTabEndsLikeEnter", Typed("x", Key::ShiftTab), 8, false, false, "X"},
        FieldCase{"UpEndsLikeEnter", Typed("x", Key::Up), 8, false, false, "X"},
        FieldCase{"DownEndsLikeEnter", Typed("x", Key::Down), 8, false, false, "X"},
        FieldCase{"PgUpEndsLikeEnter", Typed("x", Key::PgUp), 8, false, false, "X"},
        FieldCase{"PgDnEndsLikeEnter", Typed("x", Key::PgDn), 8, false, false, "X"},
        FieldCase{"EmptyAbandonsWhenNotAllowed", Typed("", Key::Enter), 8, false, true, ""},
        FieldCase{"BlanksOnlyAbandonToo", Typed("   ", Key::Enter), 8, false, true, ""},
        FieldCase{"EmptyReturnsWhenAllowed", Typed("", Key::Enter), 8, true, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusLineTest, RefusedCharactersBeepAndNeverReachTheText) {
  rig.device.PushKeys(Typed("a,b+?c", Key::Enter));
  EXPECT_EQ(ReadField(rig.state, 12, 43), "ABC");
  int bells = 0;
  // The comparison adds 1 for each bell: the comma, the plus and the question mark make three.
  for (const Sound& s : rig.device.sounds) bells += s.kind == Sound::Bell;
  EXPECT_EQ(bells, 3);
}

TEST_F(StatusLineTest, EveryCharacterOfADosNameCanBeTyped) {
  // Aliases carry ~ and names may hold - ' ` { }: all of them can be typed.
  rig.device.PushKeys(Typed("meetin~1.t-t {'`}!#", Key::Enter));
  EXPECT_EQ(ReadField(rig.state, 24, 43), "MEETIN~1.T-T {'`}!#");
  for (const Sound& s : rig.device.sounds) EXPECT_NE(s.kind, Sound::Bell);
}

TEST_F(StatusLineTest, FieldTakesTheCommandsCharactersAndItsPrefill) {
  rig.state.AllowedChars = "0123456789:/";
  rig.device.PushKeys(Typed("12/25/89x", Key::Enter));
  // The x is not among the allowed characters, so it is refused and the eight typed ones replace
  // the mask exactly.
  EXPECT_EQ(ReadField(rig.state, 8, 43, "MM/DD/YY"), "12/25/89");

  // A field left as it was pre-filled comes back as the mask.
  rig.device.PushKey(Key::Enter);
  EXPECT_EQ(ReadField(rig.state, 5, 43, "HH:MM"), "HH:MM");
}

TEST_F(StatusLineTest, FieldIsEditedOnTheStatusRowAtItsColumn) {
  rig.device.PushKeys(Typed("ab", Key::Enter));
  ReadField(rig.state, 8, 36);
  EXPECT_EQ(Row(23, 36, 8), "ab      ");
  EXPECT_EQ(rig.console.screen.At(23, 36).attr, 0x70);
  // The field takes columns 36 to 43, so column 44 is the first one beyond it.
  EXPECT_EQ(rig.console.screen.At(23, 44).attr, 7);  // untouched past the field
}

TEST_F(StatusLineTest, ClearStatusBlanksTheMessageAreaInYellowOnRed) {
  // Fills the message area to its last column first, so a clearing that stopped short would leave
  // an x behind.
  ShowStatus(rig.state, std::string(59, 'x'));
  ClearStatus(rig.state);
  const Screen& screen = rig.console.screen;
  for (int col = 16; col <= 74; ++col) {
    EXPECT_EQ(screen.At(23, col), (Cell{' ', 0x4E})) << col;
  }
  // The cells on both sides of the area must stay as they were. On this bare screen they are still
  // default cells.
  EXPECT_EQ(screen.At(23, 15), Cell{});
  EXPECT_EQ(screen.At(23, 75), Cell{});
  EXPECT_EQ(screen.cursorRow, 23);
  EXPECT_EQ(screen.cursorCol, 16);
}

TEST_F(StatusLineTest, MessageReplacesTheLastOneAndStandsItsSeconds) {
  // This message is longer than the next one, so its tail would remain if the new text were
  // written without blanking the rest.
  ShowStatus(rig.state, "Errors encountered. See Korvane.err for explaination.");
  const double before = rig.device.TimeOfDay();
  ShowMessage(rig.state, "No files found.", 3);
  const double waited = rig.device.TimeOfDay() - before;
  // The clock moves in ticks, so the wait may be up to one tick shorter or longer than 3 seconds.
  EXPECT_GE(waited, 3 - HeadlessConsole::TickSeconds);
  EXPECT_LE(waited, 3 + HeadlessConsole::TickSeconds);
  EXPECT_EQ(Row(23, 16, 59), "No files found." + std::string(44, ' '));
  EXPECT_EQ(rig.console.screen.At(23, 16).attr, 0x4E);
  EXPECT_EQ(rig.console.screen.At(23, 40).attr, 0x4E);
}

TEST_F(StatusLineTest, YesNoQuestionWaitsSilentlyForYOrN) {
  // The first four keys are no answer: they are dropped without a beep, and the question waits on
  // until y. Enter and Esc count as neither yes nor no.
  rig.device.PushKeys({'x', Key::Enter, Key::Esc, Key::Left, 'y'});
  EXPECT_TRUE(AskYesNoQuestion(rig.state, "Ok to begin? [y/n]"));
  EXPECT_EQ(Row(23, 16, 19), "Ok to begin? [y/n] ");
  rig.device.PushKey('N');
  EXPECT_FALSE(AskYesNoQuestion(rig.state, "Ok to begin? [y/n]"));
  EXPECT_TRUE(rig.device.sounds.empty());
  EXPECT_EQ(Row(23, 16, 19), "Ok to begin? [y/n] ");  // nothing echoed
}

TEST_F(StatusLineTest, OneKeyPromptGivesTheCharacterOrZero) {
  rig.device.PushKeys({'b', Key::Right});
  EXPECT_EQ(AskOneKey(rig.state, "Enter target drive letter: "), 'b');
  // An arrow key has no character, so the result is zero. A letter comes back in the case it was
  // typed.
  EXPECT_EQ(AskOneKey(rig.state, "Enter target drive letter: "), '\0');
  // The prompt has 27 characters, and the blank in the 28th place shows that the key was not
  // echoed.
  EXPECT_EQ(Row(23, 16, 28), "Enter target drive letter:  ");
}

TEST_F(StatusLineTest, AttentionBeepIsTwoTones) {
  AttentionBeep(rig.state);
  ASSERT_EQ(rig.device.sounds.size(), 2u);
  EXPECT_EQ(rig.device.sounds[0].hz, 1000);
  EXPECT_EQ(rig.device.sounds[0].ticks, 1);
  EXPECT_EQ(rig.device.sounds[1].hz, 2000);
  EXPECT_EQ(rig.device.sounds[1].ticks, 1);
}

TEST_F(StatusLineTest, WorkAreaIsABlankGreenPanel) {
  ShowStatus(rig.state, "x");
  for (int row = 1; row <= 25; ++row) {
    // Marks every cell with a character and colour the panel does not use, so both a gap in it and
    // an overrun can be seen.
    for (int col = 1; col <= 80; ++col) rig.console.screen.At(row, col) = {'#', 0x17};
  }
  ClearWorkArea(rig.state);
  const Screen& screen = rig.console.screen;
  // Looks one cell beyond the panel on each side. Rows 6 to 17 and columns 21 to 74 must be blank
  // green, and the ring around them must still carry the mark.
  for (int row = 5; row <= 18; ++row) {
    for (int col = 20; col <= 75; ++col) {
      const bool inside = row >= 6 && row <= 17 && col >= 21 && col <= 74;
      const Cell expected = inside ? Cell{' ', 0x22} : Cell{'#', 0x17};
      EXPECT_EQ(screen.At(row, col), expected) << row << "," << col;
    }
  }
}

}  // namespace
