/*
 * Edits a text of fixed length in place on the screen until an active exit key is pressed, and
 * returns that key's index in the exit table. Editing keys are handled first, then exit keys, and
 * what remains is typed if it is allowed. Position p runs from 1 to n + 1, the last being the cell
 * after the field, where nothing can be typed. The caller's text changes with each edit, so
 * leaving with Esc does not bring the old text back.
 */
#include "console/FieldEditor.h"

#include <algorithm>

#include "console/KeyReader.h"
#include "console/ScreenPrimitives.h"

// The order is part of the interface, because EditField returns the index: Esc is 0, Enter 1, and
// Shift-F3 is 20 + 3 = 23. Eleven single keys fill 0 to 10 and four groups of ten fill 11 to 50.
const std::array<KeyCode, 51> ExitKeyTable = [] {
  std::array<KeyCode, 51> table{Key::Esc,  Key::Enter, Key::CtrlEnter, Key::Tab,
                                Key::ShiftTab, Key::Up, Key::Down,    Key::PgUp,
                                Key::PgDn, Key::CtrlG, Key::CtrlA};
  for (int n = 1; n <= 10; ++n) {
    table[static_cast<std::size_t>(10 + n)] = Key::F(n);
    table[static_cast<std::size_t>(20 + n)] = Key::ShiftF(n);
    table[static_cast<std::size_t>(30 + n)] = Key::CtrlF(n);
    table[static_cast<std::size_t>(40 + n)] = Key::AltF(n);
  }
  return table;
}();

namespace {

constexpr CursorShape OvertypeShape{6, 7};
constexpr CursorShape InsertShape{4, 7};
constexpr CursorShape HiddenShape{11, 12};

// Gives how many entries from the start of the table end the edit. Selector 0 or less allows all
// 51, 1 and 2 allow Esc and Enter, and 3 allows four, adding Ctrl-Enter and Tab. Larger selectors
// stop at 51.
int ActiveExitKeys(int selector) {
  if (selector <= 0) return 51;
  if (selector <= 2) return 2;
  return std::min(selector + 1, 51);
}

}  // namespace

int EditField(Console& console, std::string_view allowedChars, std::string& field, int row,
              int column, int attribute, int exitKeySelector) {
  Screen& screen = console.screen;
  const int savedRow = screen.cursorRow, savedCol = screen.cursorCol;
  const CursorShape savedShape = screen.cursorShape;
  const bool savedVisible = screen.cursorVisible;

  attribute &= 0xFF;
  // Swaps foreground and background: 30 (colour 14 on 1) becomes 6 * 16 + 1 = 97. The bright bit
  // of the foreground is dropped, as only its lower three bits move to the background.
  const int shown = (attribute & 7) * 16 + attribute / 16;
  // The length stays n throughout: a deletion adds a blank at the end and an insertion removes
  // one.
  const int n = static_cast<int>(field.size());
  const int activeExitKeys = ActiveExitKeys(exitKeySelector);
  bool insert = false;
  int p = 1;

  auto modeShape = [&] { return insert ? InsertShape : OvertypeShape; };
  // The cursor hides while the field is rewritten.
  auto showField = [&] {
    screen.cursorShape = HiddenShape;
    WriteDirect(console, field, row, column, shown);
    screen.cursorShape = modeShape();
  };
  auto blank = [&](int from, int to) {  // positions, 1-based, inclusive
    for (int i = from; i <= to; ++i) field[static_cast<std::size_t>(i - 1)] = ' ';
  };
  auto deleteAt = [&] {
    if (p > n) return;
    // With p at 2, "ABCD" becomes "ACD ": the rest moves left and the cursor stays.
    field.erase(static_cast<std::size_t>(p - 1), 1);
    field.push_back(' ');
    showField();
  };

  WriteDirect(console, std::string(static_cast<std::size_t>(n), ' '), row, column, shown);
  showField();
  ShowCursor(console, OvertypeShape.start, OvertypeShape.end);

  // A diskette change would spoil what is shown; it waits for the end.
  DisketteKeyScope wait(console, Console::DisketteKeys::Defer);
  for (;;) {
    GotoRowCol(console, row, column + p - 1);
    const KeyCode key = ReadKeyCode(console);
    switch (key) {
      case Key::Ins:
        insert = !insert;
        screen.cursorShape = modeShape();
        continue;
      case Key::Del: deleteAt(); continue;
      case Key::Backspace:
        if (p > 1) {
          --p;
          deleteAt();
        }
        continue;
      case Key::Left:
        if (p > 1) --p; else Beep(console);
        continue;
      case Key::Right:
        if (p <= n) ++p; else Beep(console);
        continue;
      case Key::Home: p = 1; continue;
      case Key::End: {
        const auto last = field.find_last_not_of(' ');
        // The index counts from 0 and p from 1, so adding 2 lands just after the last character:
        // in "AB  " index 1 gives position 3. A full field gives n + 1.
        p = last == std::string::npos ? 1 : static_cast<int>(last) + 2;
        continue;
      }
      case Key::CtrlHome:
        blank(1, n);
        p = 1;
        showField();
        continue;
      case Key::CtrlEnd:
        blank(p, n);
        showField();
        continue;
      case Key::CtrlBackspace:
        // The character under the cursor is blanked too, and the cursor stays where it is. The
        // limit is needed because p may be n + 1.
        blank(1, std::min(p, n));
        showField();
        continue;
      default: break;
    }

    const auto exitEnd = ExitKeyTable.begin() + activeExitKeys;
    // A key beyond the active part of the table is not found here and ends in the beep below.
    if (const auto exit = std::find(ExitKeyTable.begin(), exitEnd, key); exit != exitEnd) {
      screen.cursorShape = savedShape;
      screen.cursorVisible = savedVisible;
      screen.cursorRow = savedRow;
      screen.cursorCol = savedCol;
      return static_cast<int>(exit - ExitKeyTable.begin());
    }

    const bool typeable = key >= 32 && key <= 126 &&
                          allowedChars.find(static_cast<char>(key)) != std::string_view::npos;
    // An empty field has n = 0 and p = 1, so it always stops here and field.back() below is never
    // called on an empty text.
    if (!typeable || p > n) {
      Beep(console);
      continue;
    }
    const char ch = static_cast<char>(key);
    if (!insert) {
      field[static_cast<std::size_t>(p - 1)] = ch;
      WriteDirect(console, std::string_view(&ch, 1), row, column + p - 1, shown);
    } else if (field.back() != ' ') {
      Beep(console);
      continue;
    } else {
      field.pop_back();
      field.insert(static_cast<std::size_t>(p - 1), 1, ch);
      showField();
    }
    ++p;
  }
}
