/*
 * Shows a list in a framed window and lets the user move through it until Esc. The 1-based number
 * of the entry on the top text row, first_, is the state the movement keys share: each key changes
 * it, then either redraws the page or scrolls one row and writes the row uncovered. Both ways end
 * in DrawGlyph, which marks the place in the list beside the text.
 */
#include "lists/ListViewer.h"

#include <algorithm>

#include "console/KeyReader.h"
#include "console/ScrollRegion.h"
#include "console/Pause.h"

namespace {

class Viewer {
 public:
  // Text fills columns left+1 to left+width; the divider follows at right_-2, the glyph at
  // right_-1 and the frame at right_. lastFirst_ is the highest top entry that still fills the
  // window: 20 entries in 5 rows give 16, so the last page shows 16 to 20. It must be at least 1,
  // because Down and End test it for equality.
  Viewer(Console& console, int top, int left, int textColour, int frameColour, int background,
         int count, int rows, int width, std::span<const std::string> entries)
      : console_(console), top_(top), left_(left), textColour_(textColour),
        frameColour_(frameColour), background_(background), count_(count), rows_(rows),
        width_(width), entries_(entries), right_(left + width + 3), bottom_(top + rows + 1),
        lastFirst_(count - rows + 1) {}

  void Run(int frameStyle) {
    DrawListBox(console_, top_, left_, bottom_, right_, frameStyle, frameColour_, background_);
    DrawListDivider(console_, top_, right_ - 2, bottom_, frameStyle, frameColour_, background_);
    DrawPage();
    // A diskette change would spoil what is shown; it waits for the end.
    DisketteKeyScope wait(console_, Console::DisketteKeys::Defer);
    for (;;) {
      switch (ReadKeyCode(console_)) {
        case Key::Esc: return;
        case Key::Down:
          if (first_ == lastFirst_) {
            ErrorTone(console_);
          } else {
            // first_ moves before WriteLine reads it: with 5 rows, going from 1 to 2 puts entry 6
            // on the bottom row.
            ++first_;
            ScrollText(1);
            WriteLine(bottom_ - 1, first_ + rows_ - 1);
            DrawGlyph();
          }
          break;
        case Key::Up:
          if (first_ < 2) {
            ErrorTone(console_);
          } else {
            --first_;
            ScrollText(-1);
            WriteLine(top_ + 1, first_);
            DrawGlyph();
          }
          break;
        case Key::Home:
          if (first_ == 1) {
            ErrorTone(console_);
          } else {
            first_ = 1;
            DrawPage();
          }
          break;
        case Key::End:
          if (first_ == lastFirst_) {
            ErrorTone(console_);
          } else {
            first_ = lastFirst_;
            DrawPage();
          }
          break;
        case Key::PgUp:
          first_ -= rows_;
          if (first_ < 1) {
            first_ = 1;
            ErrorTone(console_);
          }
          DrawPage();
          break;
        case Key::PgDn:
          // With 20 entries in 5 rows the pages start at 1, 6, 11 and 16. The tone sounds when the
          // step had to be cut short, even if the page still moved.
          first_ += rows_;
          if (first_ > lastFirst_) {
            first_ = lastFirst_;
            ErrorTone(console_);
          }
          DrawPage();
          break;
        default:
          ErrorTone(console_);
      }
    }
  }

 private:
  // Cut or padded to exactly the width; a row past the list stays blank.
  std::string EntryLine(int k) const {
    std::string line = k >= 1 && k <= static_cast<int>(entries_.size()) ? entries_[k - 1] : "";
    line.resize(static_cast<std::size_t>(width_), ' ');
    return line;
  }

  void WriteLine(int row, int k) {
    PrintAt(console_, row, left_ + 1, textColour_, background_, EntryLine(k));
  }

  void DrawGlyph() {
    // The test for the top comes first, so a list that just fills the window gets glyph 1.
    const int glyph = first_ == 1 ? 1 : first_ == lastFirst_ ? 3 : 2;
    // Held in single precision, which decides where halves fall.
    const float q = static_cast<float>(count_ - rows_) / static_cast<float>(rows_);
    // With 20 entries in 5 rows q is 3: top entry 8 gives 2.67 + 0.5, cut to row 3. Entry 1 gives
    // row 0, which the clamp lifts to 1. A q of 0 must not be divided by.
    const int row = q > 0 ? static_cast<int>(static_cast<float>(first_) / q + 0.5f) : 1;
    MovePositionGlyph(console_, top_, right_ - 1, frameColour_, background_, markerRow_,
                      std::clamp(row, 1, rows_), glyph);
  }

  void DrawPage() {
    first_ = std::max(std::min(first_, lastFirst_), 1);
    for (int i = 1; i <= rows_; ++i) WriteLine(top_ + i, first_ + i - 1);
    DrawGlyph();
  }

  void ScrollText(int direction) {
    // The region stops short of the divider, so the glyph stays where it was until DrawGlyph moves
    // it.
    ScrollRegion(console_, top_ + 1, left_ + 1, bottom_ - 1, right_ - 3, 1, direction, "");
  }

  Console& console_;
  const int top_, left_, textColour_, frameColour_, background_, count_, rows_, width_;
  const std::span<const std::string> entries_;
  const int right_, bottom_, lastFirst_;
  int first_ = 1;
  int markerRow_ = 0;
};

}  // namespace

void MovePositionGlyph(Console& console, int top, int column, int colour, int background,
                       int& markerRow, int newRow, int glyph) {
  // Blanking comes before drawing, or a glyph that stays on its row would be wiped out.
  if (markerRow != 0) PrintAt(console, top + markerRow, column, colour, background, " ");
  markerRow = newRow;
  PrintAt(console, top + markerRow, column, colour, background,
          std::string(1, PositionGlyphs[static_cast<std::size_t>(glyph)]));
}

void ListViewer(Console& console, int top, int left, int textColour, int frameColour,
                int background, int frameStyle, int count, int rows, int width,
                std::span<const std::string> entries) {
  // The viewer keeps references to the console and the entries, not copies; both need to last only
  // until Run returns.
  Viewer(console, top, left, textColour, frameColour, background, count, rows, width, entries)
      .Run(frameStyle);
}
