/*
 * Drives ListViewer with scripted keys on a headless console and checks the cells it draws, the
 * error tones it sounds and the keys it leaves unread. The script is queued before the viewer
 * starts, and the device keeps a screen for each key awaited, so atKey[i] is the page after i keys
 * have been handled. Entries are numbered texts (E1, E2 and so on), so the top line of a page
 * tells how far the list is scrolled. The table of glyph positions builds a new console for each
 * case, which keeps sounds and screens of one run out of the next.
 */
#include "lists/ListViewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/KeyCode.h"
#include "support/WatchedConsole.h"
#include "support/SelectionFixtures.h"

namespace {

// Dir List's window: rows 6..17, columns 21..74, lines 22..71, divider 72, glyph 73.
constexpr int Top = 6, Left = 21, Rows = 10, Width = 50;
// Tied to Left and Width by hand: 21 + 50 + 1 = 72 is the divider and the glyph stands one column
// further, so a change of the window must be followed here.
constexpr int GlyphColumn = 73, DividerColumn = 72;
constexpr ListGeometry Window{.top = Top, .left = Left, .rows = Rows, .width = Width};
constexpr ListColours Colours{.text = 15, .frame = 0, .background = 2};

class ListViewerTest : public ::testing::Test {
 protected:
  // Runs the viewer over count entries with the keys, then Esc.
  void View(const std::vector<std::string>& entries, std::vector<KeyCode> keys) {
    // The vector is the function's own copy, so adding Esc leaves the caller's script as it was.
    // Without the Esc the viewer would go on asking for keys after the script's end.
    keys.push_back(Key::Esc);
    device.PushKeys(keys);
    ListViewer(console, Window, Colours, 1, entries);
  }
  // The screen as it stood when the last key was awaited, so it shows the effect of the keys
  // before that one. At least one key must have been read, since back() needs a non-empty list.
  const Screen& Final() const { return device.atKey.back(); }
  ScreenKeepingConsole device;
  Console console{device};
};

TEST_F(ListViewerTest, DrawsFrameDividerCutLinesAndColours) {
  auto entries = NumberedEntries(50);
  entries[0] = std::string(60, 'L');  // longer than the width
  View(entries, {});
  const Screen& s = Final();
  EXPECT_EQ(s.At(6, 21).ch, 201);
  EXPECT_EQ(s.At(6, 74).ch, 187);
  EXPECT_EQ(s.At(17, 21).ch, 200);
  EXPECT_EQ(s.At(17, 74).ch, 188);
  EXPECT_EQ(s.At(6, DividerColumn).ch, 203);
  EXPECT_EQ(s.At(17, DividerColumn).ch, 202);
  for (int row = 7; row <= 16; ++row) {
    EXPECT_EQ(s.At(row, 21).ch, 186);
    EXPECT_EQ(s.At(row, DividerColumn).ch, 186) << row;
    EXPECT_EQ(s.At(row, 74).ch, 186);
  }
  EXPECT_EQ(HeadlessConsole::Text(s, 7, 22, 50), std::string(50, 'L'));
  // A short entry is filled with blanks to the full 50 columns.
  EXPECT_EQ(HeadlessConsole::Text(s, 8, 22, 50), "E2" + std::string(48, ' '));
  EXPECT_EQ(ShownText(s, 16, 22, 50), "E10");
  // An attribute is background * 16 + foreground, so text is 2 * 16 + 15 = 47 and the frame 32.
  EXPECT_EQ(s.At(7, 22).attr, 2 * 16 + 15);
  EXPECT_EQ(s.At(6, 21).attr, 2 * 16 + 0);
  EXPECT_EQ(s.At(7, GlyphColumn).attr, 2 * 16 + 0);
}

TEST_F(ListViewerTest, GlyphAndMarkerRowFollowThePosition) {
  struct Case {
    int count;
    std::vector<KeyCode> keys;
    int first;
    char glyph;
    int markerRow;
    int tones;
  };
  // The expected row is first / ((count - rows) / rows) + 0.5, cut to a whole number and held
  // within 1..10. With 50 entries the divisor is (50 - 10) / 10 = 4, so first 21 gives 5.75 and
  // row 5. Glyph 25 goes with the first page, 24 with the last and 18 with a page between.
  const std::vector<Case> cases{
      {11, {}, 1, 25, 10, 0},                       // 1 / 0.1 + 0.5 = 10.5
      {11, {Key::Down}, 2, 24, 10, 0},              // 20.5 lowered to 10
      {11, {Key::Down, Key::Down}, 2, 24, 10, 1},   // already at the end
      {50, {}, 1, 25, 1, 0},                        // 0.75 raised to 1
      {50, {Key::PgDn, Key::PgDn}, 21, 18, 5, 0},
      {50, {Key::End}, 41, 24, 10, 0},
      {50, {Key::End, Key::Home}, 1, 25, 1, 0},
      {50, {Key::Down, Key::Down, Key::Up}, 2, 18, 1, 0},
  };
  for (const Case& c : cases) {
    ScreenKeepingConsole fresh;
    Console freshConsole{fresh};
    auto keys = c.keys;
    keys.push_back(Key::Esc);
    fresh.PushKeys(keys);
    const auto entries = NumberedEntries(c.count);
    ListViewer(freshConsole, Window, Colours, 1, entries);
    const Screen& s = fresh.atKey.back();
    char glyph = 0;
    EXPECT_EQ(GlyphRow(s, Top, GlyphColumn, Rows, glyph), c.markerRow) << c.count << " first " << c.first;
    EXPECT_EQ(glyph, c.glyph) << c.count << " first " << c.first;
    for (int r = 1; r <= Rows; ++r) {
      EXPECT_EQ(ShownText(s, Top + r, 22, 50), "E" + std::to_string(c.first + r - 1)) << r;
    }
    EXPECT_EQ(ErrorToneCount(fresh.sounds), c.tones);
  }
}

TEST_F(ListViewerTest, RefusedKeysSoundTheToneAndPagesClampWithIt) {
  // Down seven times after three pages: first 38; PgDn then stops at 41.
  std::vector<KeyCode> keys{Key::PgUp, Key::Home, Key::Up, Key::Enter, 'a', Key::F(1), Key::Space};
  const std::size_t refusedAtTop = keys.size();
  for (KeyCode k : {Key::PgDn, Key::PgDn, Key::PgDn}) keys.push_back(k);
  for (int i = 0; i < 7; ++i) keys.push_back(Key::Down);
  keys.push_back(Key::PgDn);
  keys.push_back(Key::End);
  View(NumberedEntries(50), keys);
  // Every refused key at the top left the page as it was.
  for (std::size_t i = 1; i <= refusedAtTop; ++i) {
    EXPECT_EQ(ShownText(device.atKey[i], 7, 22, 50), "E1") << i;
  }
  // Seven refused keys, three pages and seven single steps are 17 keys handled, and 1 + 30 + 7 =
  // 38.
  EXPECT_EQ(ShownText(device.atKey[refusedAtTop + 10], 7, 22, 50), "E38");
  EXPECT_EQ(ShownText(Final(), 7, 22, 50), "E41");
  EXPECT_EQ(ShownText(Final(), 16, 22, 50), "E50");
  // Seven refusals at the top, PgDn past the end, End at the end.
  EXPECT_EQ(ErrorToneCount(device.sounds), 9);
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST_F(ListViewerTest, AnExtendedKeyWithTheScanCodeOfEscIsRefused) {
  // Esc must be told from this key by the sign as well: the viewer sounds one tone, stays open and
  // still obeys the Down that follows.
  constexpr KeyCode Scan27 = -27;
  View(NumberedEntries(30), {Scan27, Key::Down});
  EXPECT_EQ(ShownText(Final(), 7, 22, 50), "E2");
  EXPECT_EQ(ErrorToneCount(device.sounds), 1);
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST_F(ListViewerTest, EscEndsAtOnceAndOneLineMovesKeepTheFrame) {
  // Pushed directly and not through View, because the 'x' after Esc must stay unread to prove that
  // the viewer stopped there.
  device.PushKeys({Key::Down, Key::Down, Key::Down, Key::Up, Key::Esc, 'x'});
  const auto entries = NumberedEntries(30);
  ListViewer(console, Window, Colours, 1, entries);
  EXPECT_EQ(device.KeysLeft(), 1u);
  const Screen& s = Final();
  for (int r = 1; r <= Rows; ++r) {
    // Three steps down and one up leave entry 3 on top, so line r shows entry r + 2.
    EXPECT_EQ(ShownText(s, Top + r, 22, 50), "E" + std::to_string(r + 2)) << r;
    EXPECT_EQ(s.At(Top + r, 22).attr, 2 * 16 + 15) << r;
    EXPECT_EQ(s.At(Top + r, 21).ch, 186);
    EXPECT_EQ(s.At(Top + r, DividerColumn).ch, 186);
    EXPECT_EQ(s.At(Top + r, 74).ch, 186);
  }
  EXPECT_EQ(ErrorToneCount(device.sounds), 0);
}

}  // namespace
