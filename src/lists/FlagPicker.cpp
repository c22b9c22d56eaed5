#include "lists/FlagPicker.h"

#include <algorithm>

void FlagPicker(Console& console, ListGeometry& window, const ListColours& colours, int frameStyle,
                std::span<const std::string> entries, std::string& flags) {
  const int count = static_cast<int>(entries.size());
  window.rows = std::min(window.rows, count);
  flags.assign(entries.size(), '0');
  ListWindow(console, window, colours, entries, &flags).Run(frameStyle);
}
