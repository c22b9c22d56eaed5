/*
 * Drives the flag picker with scripted keys on a headless console and checks what it leaves
 * behind: the flag string, the window's rows, the tones and the cells on screen. A test goes
 * through Pick, which runs one picker to its closing Enter and hands back a Picked. Line, Padded
 * and HighlightRow then compare screen rows with expected text, all counting window rows from 1
 * just below Top. The branch tests share one small tree and build their key scripts with To and
 * Join, whose moves start from wherever the highlight already stands.
 */
#include "lists/FlagPicker.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/KeyCode.h"
#include "support/WatchedConsole.h"
#include "support/SelectionFixtures.h"

namespace {

// The directory picker's window: from row 6, columns 21..71, lines from 22, glyph 70.
constexpr int Top = 6, Left = 21, Width = 45, GlyphColumn = 70;
// An attribute is background * 16 + text, so 2 * 16 + 15 = 47 matches the colours Pick passes. The
// highlight, 112 = 7 * 16 + 0, does not depend on those colours.
constexpr int Normal = 2 * 16 + 15, Highlight = 112;

// The outcome of one run. The rows are read back after the picker returns, since it lowers them
// for a short list. Screen atKey[i] is taken before key i acts, so it shows the effect of the i
// keys before it; final is the screen once the picker has returned.
struct Picked {
  std::string flags;
  int rows;
  Screen final;
  std::vector<Screen> atKey;
  int tones;
};

// Runs the picker over the entries with the keys, then Enter.
Picked Pick(const std::vector<std::string>& entries, std::vector<KeyCode> keys, int rows = 10,
            const BranchOptions& branches = {}) {
  ScreenKeepingConsole device;
  Console console{device};
  keys.push_back(Key::Enter);
  device.PushKeys(keys);
  // Filled beforehand so that a picker which only appended to the string, or left it alone, would
  // fail the flag checks.
  std::string flags = "stale";
  ListGeometry window{.top = Top, .left = Left, .rows = rows, .width = Width};
  FlagPicker(console, window, {.text = 15, .frame = 0, .background = 2}, 0, entries, flags, branches);
  // Keys left over would mean that the picker ended before the closing Enter.
  EXPECT_EQ(device.KeysLeft(), 0u);
  return {flags, window.rows, console.screen, device.atKey, ErrorToneCount(device.sounds)};
}

// The window row whose line is highlighted, 0 when none.
int HighlightRow(const Screen& screen, int rows) {
  int found = 0;
  for (int r = 1; r <= rows; ++r) {
    if (screen.At(Top + r, 22).attr == Highlight) {
      // A second highlighted row fails here, so a bar not cleared after a move is caught even
      // though the last row found is returned.
      EXPECT_EQ(found, 0);
      found = r;
    }
  }
  return found;
}

// Width + 2 = 47 cells, columns 22 to 68: the left mark, 45 cells of text from column 23, and the
// right mark. The divider and glyph columns, 69 and 70, stay out.
std::string Line(const Screen& screen, int windowRow) {
  return HeadlessConsole::Text(screen, Top + windowRow, 22, Width + 2);
}

// Builds the same 47 cells as Line reads: the left mark and text are filled to 46, then the right
// mark is added. Text longer than Width would be cut here, so the long entry's test spells out its
// own expectation.
std::string Padded(const std::string& text, char leftMark = ' ', char rightMark = ' ') {
  std::string line = leftMark + text;
  line.resize(Width + 1, ' ');
  return line + rightMark;
}

TEST(FlagPickerTest, EnterAtOnceGivesNoFlagsOverTheDrawnWindow) {
  const Picked p = Pick(NumberedEntries(12, "\\D"), {});
  // One flag for each of the 12 entries, not only for the 10 in the window.
  EXPECT_EQ(p.flags, std::string(12, '0'));
  EXPECT_EQ(p.rows, 10);
  // A plain green panel over rows 6..17 and columns 21..71.
  for (int row = 6; row <= 17; ++row) {
    EXPECT_EQ(p.final.At(row, 21).attr, 2 * 16) << row;
    EXPECT_EQ(p.final.At(row, 71).attr, 2 * 16) << row;
    EXPECT_EQ(p.final.At(row, 71).ch, ' ');
  }
  EXPECT_EQ(p.final.At(18, 21).attr, 7);  // untouched below the window
  EXPECT_EQ(Line(p.final, 1), Padded("\\D1"));
  EXPECT_EQ(p.final.At(7, 22).attr, Highlight);
  EXPECT_EQ(p.final.At(7, 68).attr, Highlight);
  // The bar ends with the right mark in column 68; the divider beside it keeps the panel's colour.
  EXPECT_EQ(p.final.At(7, 69).attr, 2 * 16);
  EXPECT_EQ(Line(p.final, 10), Padded("\\D10"));
  EXPECT_EQ(p.final.At(16, 22).attr, Normal);
}

TEST(FlagPickerTest, SpaceTogglesTheFlagAndItsMarks) {
  // Flag 1, 3 and 4, then clear 3 again.
  const Picked p = Pick(NumberedEntries(5),
                        {Key::Space, Key::Down, Key::Down, Key::Space, Key::Down, Key::Space,
                         Key::Up, Key::Space});
  // Space leaves the highlight where it is, so two Downs lead from entry 1 to 3. The last Up and
  // Space return to 3 and clear it, leaving 1 and 4.
  EXPECT_EQ(p.flags, "10010");
  EXPECT_EQ(Line(p.final, 1), Padded("E1", '>', '<'));
  EXPECT_EQ(Line(p.final, 3), Padded("E3"));
  EXPECT_EQ(Line(p.final, 4), Padded("E4", '>', '<'));
  EXPECT_EQ(p.final.At(Top + 4, 22).attr, Normal);
  // The marks show on the highlighted line too.
  EXPECT_EQ(Line(p.atKey[4], 3), Padded("E3", '>', '<'));
  // Four keys have acted by then: Space, Down, Down, Space. The bar is on entry 3, just flagged.
  EXPECT_EQ(p.atKey[4].At(Top + 3, 22).attr, Highlight);
}

TEST(FlagPickerTest, OtherKeysOnlySoundTheTone) {
  // Nine keys but eight tones: the first End does move, from entry 1 to 5.
  const Picked p = Pick(NumberedEntries(5), {Key::Esc, 'a', Key::F(1), Key::Up, Key::Home,
                                             Key::PgUp, Key::End, Key::End, Key::Left});
  EXPECT_EQ(p.flags, "00000");
  // Esc, a, F1, Up and Home at the top, PgUp past the top, End at the end, Left.
  EXPECT_EQ(p.tones, 8);
  EXPECT_EQ(HighlightRow(p.final, 5), 5);
}

TEST(FlagPickerTest, ExtendedKeysWithTheScanCodeOfSpaceOrEnterAreRefused) {
  // Negative codes stand for extended keys. Were the sign dropped, -32 would flag entry 1 and -13
  // would end the run with keys still waiting.
  constexpr KeyCode Scan32 = -32, Scan13 = -13;
  const Picked p = Pick(NumberedEntries(5), {Scan32, Scan13, Key::Down, Key::Space});
  EXPECT_EQ(p.flags, "01000");
  EXPECT_EQ(p.tones, 2);
}

TEST(FlagPickerTest, WindowShrinksToAShortList) {
  const Picked p = Pick(NumberedEntries(4), {Key::Down, Key::PgDn});
  EXPECT_EQ(p.rows, 4);
  EXPECT_EQ(p.final.At(11, 21).attr, 2 * 16);  // bottom = 6 + 4 + 1
  EXPECT_EQ(p.final.At(12, 21).attr, 7);
  EXPECT_EQ(p.tones, 1);  // PgDn leaves first shown at 1 with the tone
  EXPECT_EQ(HighlightRow(p.final, 4), 2);
  EXPECT_EQ(Line(p.final, 1), Padded("E1"));
}

TEST(FlagPickerTest, GlyphAndHighlightFollowTheCurrentEntry) {
  struct Case {
    int count;
    std::vector<KeyCode> keys;
    int firstShown, current;
    char glyph;
    int markerRow;
    int tones;
  };
  // With 50 entries the window starts to scroll after entry 10, so 24 Downs reach entry 25 on the
  // bottom row, with 16 shown first.
  std::vector<KeyCode> down24(24, Key::Down);
  std::vector<KeyCode> twoDownPgDn{Key::Down, Key::Down, Key::PgDn};
  std::vector<KeyCode> twoDownFivePgDn{Key::Down, Key::Down, Key::PgDn, Key::PgDn, Key::PgDn,
                                       Key::PgDn, Key::PgDn};
  std::vector<KeyCode> down10(10, Key::Down);
  // The glyph is 25 on the first entry, 24 on the last and 18 between. Its row is current / (count
  // / rows) + 0.5, cut to a whole number: entry 13 of 50 in 10 rows gives 13 / 5 + 0.5 = 3.1, row
  // 3. Five PgDn from entry 3 reach 43 after four; the fifth has no further page and sounds the
  // tone.
  const std::vector<Case> cases{
      {2, {}, 1, 1, 25, 1, 0},
      {2, {Key::Down}, 1, 2, 24, 2, 0},
      {11, {}, 1, 1, 25, 1, 0},
      {11, {Key::End}, 2, 11, 24, 10, 0},   // 11 / 1.1 + 0.5 = 10.5
      {11, down10, 2, 11, 24, 10, 0},       // the window follows with one scroll
      {50, down24, 16, 25, 18, 5, 0},       // 25 / 5 + 0.5 = 5.5
      {50, twoDownPgDn, 11, 13, 18, 3, 0},  // the highlight keeps its window row
      {50, twoDownFivePgDn, 41, 43, 18, 9, 1},
      {50, {Key::End, Key::Up, Key::Home}, 1, 1, 25, 1, 0},
      {50, {Key::End, Key::PgUp}, 31, 40, 18, 8, 0},
  };
  for (const Case& c : cases) {
    const Picked p = Pick(NumberedEntries(c.count), c.keys);
    const int rows = std::min(c.count, 10);
    char glyph = 0;
    const std::string label = std::to_string(c.count) + " current " + std::to_string(c.current);
    EXPECT_EQ(GlyphRow(p.final, Top, GlyphColumn, rows, glyph), c.markerRow) << label;
    EXPECT_EQ(glyph, c.glyph) << label;
    EXPECT_EQ(HighlightRow(p.final, rows), c.current - c.firstShown + 1) << label;
    for (int r = 1; r <= rows; ++r) {
      EXPECT_EQ(Line(p.final, r), Padded("E" + std::to_string(c.firstShown + r - 1))) << label << " row " << r;
    }
    EXPECT_EQ(p.tones, c.tones) << label;
  }
}

TEST(FlagPickerTest, UpAtTheTopOfTheWindowScrollsBackOneLine) {
  std::vector<KeyCode> keys(12, Key::Down);  // current 13, first shown 4
  // Nine Ups bring the bar from entry 13 to 4, the top row; the tenth has to scroll, so row r then
  // shows entry r + 2.
  keys.insert(keys.end(), 10, Key::Up);      // current 3, first shown 3
  const Picked p = Pick(NumberedEntries(20), keys);
  EXPECT_EQ(HighlightRow(p.final, 10), 1);
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(Line(p.final, r), Padded("E" + std::to_string(r + 2)));
  EXPECT_EQ(p.tones, 0);
}

TEST(FlagPickerTest, LongEntryIsShownWhole) {
  auto entries = NumberedEntries(3);
  // 51 letters starting in column 23 end in column 73, so the blank right mark in column 68 must
  // not overwrite them.
  entries[1] = std::string(Width + 6, 'X');
  const Picked p = Pick(entries, {});
  // Over the divider and glyph columns and past the right edge at column 71.
  EXPECT_EQ(HeadlessConsole::Text(p.final, Top + 2, 22, Width + 8), " " + std::string(Width + 6, 'X') + " ");
}

// A small tree in breadth-first order: entry 2 (\A\) holds 4 and 5, and 4
// holds 7; entry 3 (\B\) holds 6.
const std::vector<std::string> Tree{"\\", "\\A\\", "\\B\\", "\\A\\X\\", "\\A\\Y\\", "\\B\\Z\\", "\\A\\X\\Q\\"};
// Parents are counted from 0, with -1 for the root, whereas entries are numbered from 1 above: the
// last value, 3, names the fourth entry, \A\X\.
const std::vector<int> TreeParents{-1, 0, 0, 1, 1, 2, 3};
constexpr KeyCode Plus = '+';

Picked PickBranches(const std::vector<KeyCode>& keys, std::string_view hint = "") {
  return Pick(Tree, keys, 10, {.allowed = true, .parents = TreeParents, .hint = hint});
}

// Down n times.
std::vector<KeyCode> To(int n, std::vector<KeyCode> then) {
  // Relative moves: Join(To(1, ...), To(2, ...)) acts on entry 2 and then on entry 4, unless a
  // Home comes between.
  std::vector<KeyCode> keys(static_cast<std::size_t>(n), Key::Down);
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

std::vector<KeyCode> Join(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FlagPickerTest, PlusFlagsABranchAndTheBranchDecidesBelowIt) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    std::string flags;
    int tones;
  };
  // In the flags 2 is a branch's root, 1 a single flag and 0 neither; entries taken by a branch
  // stay 0. In the case with flags below a new root, entries 4, 6 and 7 are flagged first. The +
  // on entry 2 clears 4 and 7, which lie under \A\, but not 6, which lies under \B\.
  const std::vector<Case> cases{
      {"+ on \\A\\", To(1, {Plus}), "0200000", 0},
      {"+ again takes it off", To(1, {Plus, Plus}), "0000000", 0},
      {"Space takes it off", To(1, {Plus, Key::Space}), "0000000", 0},
      {"Space, then + makes the single flag a branch", To(1, {Key::Space, Plus}), "0200000", 0},
      {"+ on the root takes the drive", {Plus}, "2000000", 0},
      {"two branches side by side", Join(To(1, {Plus}), To(1, {Plus})), "0220000", 0},
      {"Space below the root is refused", Join(To(1, {Plus}), To(2, {Key::Space})), "0200000", 1},
      {"+ below the root is refused", Join(To(1, {Plus}), To(5, {Plus})), "0200000", 1},
      {"the flags below a new root go, others stay",
       To(3, {Key::Space, Key::Down, Key::Down, Key::Space, Key::Down, Key::Space, Key::Home, Key::Down, Plus}),
       "0200010", 0},
      {"a deeper root goes into the new one", Join(To(3, {Plus}), {Key::Up, Key::Up, Plus}), "0200000", 0},
      {"a root elsewhere stays", Join(To(5, {Plus}), {Key::Home, Key::Down, Plus}), "0200020", 0},
      {"a flag taken off leaves the entries below free", Join(To(1, {Plus, Plus}), To(2, {Key::Space})),
       "0001000", 0},
  };
  for (const Case& c : cases) {
    const Picked p = PickBranches(c.keys);
    EXPECT_EQ(p.flags, c.flags) << c.what;
    EXPECT_EQ(p.tones, c.tones) << c.what;
  }
}

TEST(FlagPickerTest, ABranchShowsItsMarksOnEveryEntryItTakes) {
  // \A\ a branch, \B\ a single flag, the bar on \A\X\Q\.
  const Picked p = PickBranches(Join(To(1, {Plus, Key::Down, Key::Space}), To(4, {})));
  // Entries 4, 5 and 7 are 0 here yet show + below, so their marks come from the parents and not
  // from their own flags.
  EXPECT_EQ(p.flags, "0210000");
  const std::vector<std::string> lines{Padded("\\"),
                                       Padded("\\A\\", '+', '+'),
                                       Padded("\\B\\", '>', '<'),
                                       Padded("\\A\\X\\", '+', '+'),
                                       Padded("\\A\\Y\\", '+', '+'),
                                       Padded("\\B\\Z\\"),
                                       Padded("\\A\\X\\Q\\", '+', '+')};
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(Line(p.final, r), lines[static_cast<std::size_t>(r - 1)]) << r;
  EXPECT_EQ(p.final.At(Top + 7, 22).attr, Highlight);
  EXPECT_EQ(p.final.At(Top + 4, 22).attr, Normal);
}

TEST(FlagPickerTest, PagesAndScrollsShowTheBranchBelowTheWindow) {
  // \, \A\, \B\, then \A\01\..\A\13\ (4..16) and \B\01\..\B\13\ (17..29).
  std::vector<std::string> entries{"\\", "\\A\\", "\\B\\"};
  std::vector<int> parents{-1, 0, 0};
  for (int top = 1; top <= 2; ++top) {
    for (int n = 1; n <= 13; ++n) {
      entries.push_back(entries[static_cast<std::size_t>(top)] + (n < 10 ? "0" : "") + std::to_string(n) + "\\");
      parents.push_back(top);
    }
  }
  const BranchOptions branches{.allowed = true, .parents = parents, .hint = ""};
  const auto marked = [&](int k) { return k == 3 || k >= 17; };
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    int firstShown;
  };
  // Scrolled-in lines need their marks as much as a redrawn page does. Fifteen Downs from entry 3
  // reach 18, with 9 shown first. From End at 29, nine Ups reach the top row at 20 and two more
  // scroll to 18.
  const std::vector<Case> cases{
      {"PgDn", To(2, {Plus, Key::PgDn}), 11},
      {"End", To(2, {Plus, Key::End}), 20},
      {"Down past the window", To(2, {Plus, Key::Down, Key::Down, Key::Down, Key::Down, Key::Down, Key::Down,
                                      Key::Down, Key::Down, Key::Down, Key::Down, Key::Down, Key::Down,
                                      Key::Down, Key::Down, Key::Down}),
       9},
      {"End, then up past the window", To(2, {Plus, Key::End, Key::Up, Key::Up, Key::Up, Key::Up, Key::Up,
                                              Key::Up, Key::Up, Key::Up, Key::Up, Key::Up, Key::Up}),
       18},
  };
  for (const Case& c : cases) {
    const Picked p = Pick(entries, c.keys, 10, branches);
    EXPECT_EQ(p.flags, std::string(2, '0') + "2" + std::string(26, '0')) << c.what;
    for (int r = 1; r <= 10; ++r) {
      const int k = c.firstShown + r - 1;
      const char mark = marked(k) ? '+' : ' ';
      EXPECT_EQ(Line(p.final, r), Padded(entries[static_cast<std::size_t>(k - 1)], mark, mark))
          << c.what << " row " << r;
    }
  }
}

TEST(FlagPickerTest, WithoutBranchesPlusIsRefusedAndShowsNoHint) {
  // With the default options + is an ordinary refused key: one tone, no flag and no marks.
  const Picked p = Pick(Tree, To(1, {Plus}));
  EXPECT_EQ(p.flags, "0000000");
  EXPECT_EQ(p.tones, 1);
  EXPECT_EQ(Line(p.final, 2), Padded("\\A\\"));
  // The seven entries shrink the window to 7 rows, so Top + 8 is its bottom row, where a hint
  // would stand.
  EXPECT_EQ(HeadlessConsole::Text(p.final, Top + 8, 22, Width + 2), std::string(Width + 2, ' '));
}

TEST(FlagPickerTest, TheHintStandsOnTheBottomRowUnderTheRightMarks) {
  constexpr std::string_view Hint = "+ flags a branch";
  for (int rows : {10, 3}) {
    const Picked p = Pick(Tree, To(1, {Plus}), rows, {.allowed = true, .parents = TreeParents, .hint = Hint});
    // Taken from the rows the picker settled on: 10 shrinks to the tree's 7, giving row 14, while
    // 3 stays and gives row 10. The 16 letters of the hint fill columns 53 to 68, ending under the
    // right marks.
    const int bottom = Top + p.rows + 1;
    EXPECT_EQ(HeadlessConsole::Text(p.final, bottom, 22, Width + 2),
              std::string(Width + 2 - Hint.size(), ' ') + std::string(Hint)) << rows;
    EXPECT_EQ(p.final.At(bottom, 68).attr, 2 * 16 + 0) << rows;
    EXPECT_EQ(p.final.At(bottom, 69).ch, ' ') << rows;
  }
}

}  // namespace
