/*
 * Checks the branch data, fits the window to the list and resets the flags, then lets ListWindow
 * run and mark them in place.
 */
#include "lists/FlagPicker.h"

#include <algorithm>
#include <stdexcept>

void FlagPicker(Console& console, ListGeometry& window, const ListColours& colours, int frameStyle,
                std::span<const std::string> entries, std::string& flags, const BranchOptions& branches) {
  if (branches.allowed && branches.parents.size() != entries.size()) {
    throw std::invalid_argument("FlagPicker: a branch needs one parent per entry");
  }
  const int count = static_cast<int>(entries.size());
  window.rows = std::min(window.rows, count);
  // Filled before the window runs, which indexes the marks by entry.
  flags.assign(entries.size(), '0');
  ListWindow(console, window, colours, entries, &flags, branches).Run(frameStyle);
}
