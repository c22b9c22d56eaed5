/*
 * Shows a framed, scrolling list in which the user marks any number of entries, and hands the
 * marks back as a string of '0' and '1', one character per entry. The entry point limits the row
 * count to the entries there are, then runs a key loop until Enter. Moving by one line repaints
 * just the lines concerned, scrolling the text when the highlight would leave the window; jumps,
 * pages and toggles repaint every row. Each path ends by drawing the highlighted line and the
 * position glyph anew.
 */
#include "lists/FlagPicker.h"

#include <algorithm>

#include "console/KeyReader.h"
#include "console/ScreenPrimitives.h"
#include "console/ScrollRegion.h"
#include "lists/ListViewer.h"
#include "console/Pause.h"

namespace {

constexpr int HighlightAttribute = 112;  // black on light grey

// Positions count from 1, and current_ == firstShown_ + windowRow_ - 1 holds whenever a key is
// awaited; every movement must keep the three in step. The flags are the caller's own string,
// changed as the user toggles.
class Picker {
 public:
  Picker(Console& console, int top, int left, int textColour, int frameColour, int background,
         int count, int rows, int width, std::span<const std::string> entries, std::string& flags)
      : console_(console), top_(top), left_(left), textColour_(textColour),
        frameColour_(frameColour), background_(background), count_(count), rows_(rows),
        width_(width), entries_(entries), flags_(flags), right_(left + width + 5),
        bottom_(top + rows + 1) {}

  void Run(int frameStyle) {
    // Marks from an earlier call are dropped. The max keeps a negative count from turning into a
    // huge size.
    flags_.assign(static_cast<std::size_t>(std::max(count_, 0)), '0');
    DrawListBox(console_, top_, left_, bottom_, right_, frameStyle, frameColour_, background_);
    DrawListDivider(console_, top_, right_ - 2, bottom_, frameStyle, frameColour_, background_);
    Redraw();
    // A diskette change would spoil what is shown; it waits for the end.
    DisketteKeyScope wait(console_, Console::DisketteKeys::Defer);
    for (;;) {
      switch (ReadKeyCode(console_)) {
        case Key::Enter: return;
        case Key::Space: {
          char& flag = flags_[static_cast<std::size_t>(current_ - 1)];
          flag = flag == '1' ? '0' : '1';
          Redraw();
          break;
        }
        case Key::Down:
          if (current_ == count_) {
            ErrorTone(console_);
          } else {
            // The old line loses its highlight before current_ and windowRow_ move, since
            // WriteCurrent finds both text and screen row through them.
            WriteCurrent(NormalAttribute());
            ++current_;
            if (++windowRow_ > rows_) {
              windowRow_ = rows_;
              ++firstShown_;
              ScrollText(1);
            }
            WriteCurrent(HighlightAttribute);
            DrawGlyph();
          }
          break;
        case Key::Up:
          if (current_ == 1) {
            ErrorTone(console_);
          } else {
            WriteCurrent(NormalAttribute());
            --current_;
            if (--windowRow_ <= 0) {
              windowRow_ = 1;
              --firstShown_;
              ScrollText(-1);
            }
            WriteCurrent(HighlightAttribute);
            DrawGlyph();
          }
          break;
        case Key::Home:
          if (current_ == 1) {
            ErrorTone(console_);
          } else {
            current_ = windowRow_ = firstShown_ = 1;
            Redraw();
          }
          break;
        case Key::End:
          if (current_ == count_) {
            ErrorTone(console_);
          } else {
            current_ = count_;
            if (count_ > rows_) {
              windowRow_ = rows_;
              firstShown_ = count_ - rows_ + 1;
            } else {
              windowRow_ = count_;
              firstShown_ = 1;
            }
            Redraw();
          }
          break;
        case Key::PgUp:
          // The highlight keeps its window row while the page moves under it, so current_ is
          // worked out from firstShown_ afterwards.
          firstShown_ -= rows_;
          if (firstShown_ < 1) {
            firstShown_ = 1;
            ErrorTone(console_);
          }
          current_ = windowRow_ + firstShown_ - 1;
          Redraw();
          break;
        case Key::PgDn:
          firstShown_ += rows_;
          // The last page is always full: with 12 entries in 5 rows, firstShown_ goes 1, 6, then
          // 11 cut back to 8 with a tone. As rows_ never exceeds count_, the limit is at least 1.
          if (firstShown_ > count_ - rows_ + 1) {
            firstShown_ = count_ - rows_ + 1;
            ErrorTone(console_);
          }
          current_ = windowRow_ + firstShown_ - 1;
          Redraw();
          break;
        default:
          ErrorTone(console_);
      }
    }
  }

 private:
  // The marks, the text padded to the width (a longer one whole), the marks.
  std::string EntryLine(int k) const {
    const bool flagged = flags_[static_cast<std::size_t>(k - 1)] == '1';
    std::string line(1, flagged ? '>' : ' ');
    line += entries_[static_cast<std::size_t>(k - 1)];
    if (static_cast<int>(line.size()) < width_ + 1) line.resize(static_cast<std::size_t>(width_ + 1), ' ');
    line += flagged ? '<' : ' ';
    return line;
  }

  int NormalAttribute() const { return CellAttribute(textColour_, background_); }

  void WriteCurrent(int attribute) {
    WriteDirect(console_, EntryLine(current_), top_ + windowRow_, left_ + 1, attribute);
  }

  void DrawGlyph() {
    // Glyph 0 is for a sole entry, 1 for the first, 2 for those between and 3 for the last.
    const int glyph = current_ == 1 ? (count_ == 1 ? 0 : 1) : current_ < count_ ? 2 : 3;
    int row = 1;
    if (count_ != 1 && current_ != 1) {
      // Held in single precision, which decides where halves fall.
      const float q = static_cast<float>(count_) / static_cast<float>(rows_);
      // Scales the entry's position to the window's rows, rounding halves up: of 20 entries in 5
      // rows, entry 10 gives 10 / 4 + 0.5 = 3. With 50 entries, entry 2 gives 0.7, cut to 0, which
      // the max lifts to row 1.
      row = std::max(static_cast<int>(static_cast<float>(current_) / q + 0.5f), 1);
    }
    MovePositionGlyph(console_, top_, right_ - 1, frameColour_, background_, markerRow_, row, glyph);
  }

  void Redraw() {
    for (int r = 1; r <= rows_; ++r) {
      PrintAt(console_, top_ + r, left_ + 1, textColour_, background_, EntryLine(firstShown_ + r - 1));
    }
    // Must follow the loop, which paints the current line in normal colours too.
    WriteCurrent(HighlightAttribute);
    DrawGlyph();
  }

  // The freed edge line takes the new current entry's text; the highlighted
  // line then covers it.
  void ScrollText(int direction) {
    ScrollRegion(console_, top_ + 1, left_ + 1, bottom_ - 1, right_ - 3, 1, direction,
                 entries_[static_cast<std::size_t>(current_ - 1)]);
  }

  Console& console_;
  const int top_, left_, textColour_, frameColour_, background_, count_, rows_, width_;
  const std::span<const std::string> entries_;
  std::string& flags_;
  // With left 10 and width 20 the right edge is 35: marks and text fill columns 11 to 32, the
  // divider stands at 33 and the glyph at 34.
  const int right_, bottom_;
  int current_ = 1, windowRow_ = 1, firstShown_ = 1;
  int markerRow_ = 0;
};

}  // namespace

void FlagPicker(Console& console, int top, int left, int textColour, int frameColour,
                int background, int frameStyle, int count, int& rows, int width,
                std::span<const std::string> entries, std::string& flags) {
  // The caller sees the reduced row count, as rows is passed by reference.
  rows = std::min(rows, count);
  Picker(console, top, left, textColour, frameColour, background, count, rows, width, entries, flags)
      .Run(frameStyle);
}
