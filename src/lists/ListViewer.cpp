/*
 * Runs ListWindow with null marks, so entries are shown but not flagged.
 */
#include "lists/ListViewer.h"

void ListViewer(Console& console, const ListGeometry& window, const ListColours& colours,
                int frameStyle, std::span<const std::string> entries) {
  ListWindow(console, window, colours, entries, nullptr).Run(frameStyle);
}
