#pragma once
#include <span>
#include <string>

#include "console/Console.h"

// Where a list window stands and how much it shows.
struct ListGeometry {
  int top = 0, left = 0;  // the top-left corner of the frame
  int rows = 0;           // visible entry rows
  int width = 0;          // columns of an entry's text
};

struct ListColours {
  int text = 0;        // foreground of the entry lines
  int frame = 0;       // foreground of the frame, the divider and the glyph
  int background = 0;  // of the whole window
};

// The framed window both lists are: the entry lines, the paging keys and the
// position glyph beside the divider. Given marks it is the picker: a
// highlight bar on the current entry, Space marks it, Enter ends. Without, it
// only shows: every step scrolls, Esc ends.
class ListWindow {
 public:
  // marks, when given, holds one '0' or '1' per entry.
  ListWindow(Console& console, const ListGeometry& geometry, const ListColours& colours,
             std::span<const std::string> entries, std::string* marks);

  // Draws the window in frameStyle (as DrawListBox takes it) and answers keys
  // until the ending one.
  void Run(int frameStyle);

 private:
  bool Picking() const { return marks_ != nullptr; }
  int Position() const { return first_ + barRow_ - 1; }
  int LastPosition() const { return lastFirst_ + barRows_ - 1; }
  std::string EntryLine(int k) const;
  void PrintLine(int windowRow);
  void WriteBar(int attribute);
  void Step(int direction);
  void Redraw();
  void DrawGlyph();

  Console& console_;
  const ListGeometry geometry_;
  const ListColours colours_;
  const std::span<const std::string> entries_;
  std::string* const marks_;
  const int count_, right_, bottom_, lastFirst_;
  // The bar moves over barRows_ window rows before the text scrolls; a
  // window without a bar has it fixed on its first row.
  const int barRows_;
  int first_ = 1, barRow_ = 1;
  int markerRow_ = 0;  // where the glyph stands, 0 before it is drawn
};
