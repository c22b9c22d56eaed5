/*
 * Draws a boxed vertical menu and runs it until a key decides. The item count, the use of first
 * letters and the bar colour are settled before anything is drawn. Each turn of the loop then
 * paints the bar on the current item, reads a key, repaints the item plain and either moves or
 * returns.
 */
#include "console/BarMenu.h"

#include <algorithm>
#include <vector>

#include "console/KeyReader.h"
#include "console/ScreenPrimitives.h"

namespace {

constexpr int MostFirstLetterItems = 25;

}  // namespace

int BarMenu(Console& console, int count, std::span<const std::string> items, int row, int column,
            int normalAttribute, int firstLetterAttribute, int barAttribute,
            const std::function<void()>& firstKey) {
  // Limits the count to the items given, so every later index stays in range. With nothing to show
  // the menu returns 0, as for Esc.
  count = std::min(count, static_cast<int>(items.size()));
  if (count < 1) return 0;
  items = items.first(static_cast<std::size_t>(count));

  // One empty item turns first letters off for the whole menu, since front() may not be called on
  // an empty string.
  const bool firstLetters =
      firstLetterAttribute != 0 && count <= MostFirstLetterItems &&
      std::none_of(items.begin(), items.end(), [](const std::string& item) { return item.empty(); });
  std::vector<unsigned char> firstLetterTable;
  if (firstLetters) {
    for (const std::string& item : items) {
      // Setting bit 32 makes an ASCII capital small: 'C' (67) becomes 'c' (99). The key read gets
      // the same below, so either case matches.
      firstLetterTable.push_back(static_cast<unsigned char>(item.front()) | 32);
    }
  }
  // A bar without a background of its own shows black on its colour instead.
  if ((barAttribute & 0xF0) == 0) barAttribute = (barAttribute & 7) * 16;

  // The first item alone sets the inner width; a longer one further down would run over the right
  // side of the box.
  const int width = static_cast<int>(items.front().size());
  const auto w = static_cast<std::size_t>(width);
  WriteDirect(console, "\xDA" + std::string(w, '\xC4') + "\xBF", row, column, normalAttribute);
  for (int i = 1; i <= count; ++i) {
    WriteDirect(console, "\xB3" + std::string(w, ' ') + "\xB3", row + i, column, normalAttribute);
  }
  WriteDirect(console, "\xC0" + std::string(w, '\xC4') + "\xD9", row + count + 1, column,
              normalAttribute);

  auto drawItem = [&](int i) {
    const std::string& item = items[static_cast<std::size_t>(i)];
    WriteDirect(console, item, row + 1 + i, column + 1, normalAttribute);
    if (firstLetters) WriteDirect(console, item.substr(0, 1), row + 1 + i, column + 1, firstLetterAttribute);
  };
  for (int i = 0; i < count; ++i) drawItem(i);

  int current = 0;
  int result = 0;
  bool keyCame = false;
  for (;;) {
    WriteDirect(console, items[static_cast<std::size_t>(current)], row + 1 + current, column + 1,
                barAttribute);
    // Tested only after the bar is painted, so an item chosen by its letter shows the bar before
    // the menu returns.
    if (result != 0) return result;
    const KeyCode key = ReadKeyCode(console);
    if (!keyCame && firstKey) firstKey();
    keyCame = true;
    // Takes the bar off before the key is acted on; otherwise a move would leave two bars on the
    // screen.
    drawItem(current);
    switch (key) {
      case Key::Esc: return 0;
      case Key::Left: return -1;
      case Key::Right: return -2;
      case Key::Up: current = current == 0 ? count - 1 : current - 1; break;
      case Key::Down: current = current == count - 1 ? 0 : current + 1; break;
      case Key::Home:
        if (current == 0) Beep(console);
        current = 0;
        break;
      case Key::End:
        if (current == count - 1) Beep(console);
        current = count - 1;
        break;
      case Key::Enter: result = current + 1; break;
      default: {
        // Only a key with a character can be an item's first letter.
        const auto match = key > 0 ? std::find(firstLetterTable.begin(), firstLetterTable.end(),
                                               static_cast<unsigned char>(key | 32))
                                   : firstLetterTable.end();
        // With first letters off the table is empty, and every key not handled above just beeps.
        if (match == firstLetterTable.end()) {
          Beep(console);
        } else {
          // Of several items with the same letter the first is chosen, at once and without Enter.
          // A match at index 2 gives the result 3.
          current = static_cast<int>(match - firstLetterTable.begin());
          result = current + 1;
        }
      }
    }
  }
}
