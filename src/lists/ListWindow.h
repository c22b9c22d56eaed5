#pragma once
#include <span>
#include <string>
#include <string_view>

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

// Whether a picker flags whole branches: `+` marks an entry '2' together
// with every entry below it, which then shows the branch's marks and takes
// no flag of its own.
struct BranchOptions {
  bool allowed = false;
  // Each entry's parent as an index into the entries, -1 for none; a parent
  // stands before its children, as in a breadth-first table.
  std::span<const int> parents;
  std::string_view hint;  // on the window's bottom row, which no entry uses
};

// The framed window both lists are: the entry lines, the paging keys and the
// position glyph beside the divider. Given marks it is the picker: a
// highlight bar on the current entry, Space marks it, Enter ends. Without, it
// only shows: every step scrolls, Esc ends.
class ListWindow {
 public:
  // marks, when given, holds one '0', '1' or (with branches allowed) '2' per entry.
  ListWindow(Console& console, const ListGeometry& geometry, const ListColours& colours,
             std::span<const std::string> entries, std::string* marks, const BranchOptions& branches = {});

  // Draws the window in frameStyle (as DrawListBox takes it) and answers keys
  // until the ending one.
  void Run(int frameStyle);

 private:
  bool Picking() const { return marks_ != nullptr; }
  bool Branching() const { return Picking() && branches_.allowed; }
  char& Mark(int k) { return (*marks_)[static_cast<std::size_t>(k - 1)]; }
  bool InBranch(int k) const;
  void ToggleSingle();
  void ToggleBranch();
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
  const BranchOptions branches_;
  const int count_, right_, bottom_, lastFirst_;
  // The bar moves over barRows_ window rows before the text scrolls; a
  // window without a bar has it fixed on its first row.
  const int barRows_;
  int first_ = 1, barRow_ = 1;
  int markerRow_ = 0;  // where the glyph stands, 0 before it is drawn
};
