#include "lists/ListWindow.h"

#include <algorithm>
#include <array>

#include "console/KeyReader.h"
#include "console/Pause.h"
#include "console/ScreenPrimitives.h"
#include "console/ScrollRegion.h"

namespace {

constexpr int HighlightAttribute = 112;  // black on light grey

// Code page 437: 0 a one-entry list, 1 at the top, 2 in between, 3 at the bottom.
constexpr std::array<char, 4> PositionGlyphs{8, 25, 18, 24};

}  // namespace

ListWindow::ListWindow(Console& console, const ListGeometry& geometry, const ListColours& colours,
                       std::span<const std::string> entries, std::string* marks)
    : console_(console), geometry_(geometry), colours_(colours), entries_(entries), marks_(marks),
      count_(static_cast<int>(entries.size())),
      // A picker's line has a mark on either side of the text.
      right_(geometry.left + geometry.width + (marks != nullptr ? 5 : 3)),
      bottom_(geometry.top + geometry.rows + 1), lastFirst_(count_ - geometry.rows + 1),
      barRows_(marks != nullptr ? geometry.rows : 1) {}

void ListWindow::Run(int frameStyle) {
  DrawListBox(console_, geometry_.top, geometry_.left, bottom_, right_, frameStyle, colours_.frame,
              colours_.background);
  DrawListDivider(console_, geometry_.top, right_ - 2, bottom_, frameStyle, colours_.frame,
                  colours_.background);
  Redraw();
  // A diskette change would spoil what is shown; it waits for the end.
  DisketteKeyScope wait(console_, Console::DisketteKeys::Defer);
  const KeyCode endKey = Picking() ? Key::Enter : Key::Esc;
  for (;;) {
    const KeyCode key = ReadKeyCode(console_);
    if (key == endKey) return;
    if (key == Key::Space && Picking()) {
      char& mark = (*marks_)[static_cast<std::size_t>(Position() - 1)];
      mark = mark == '1' ? '0' : '1';
      Redraw();
      continue;
    }
    switch (key) {
      case Key::Down:
        if (Position() == LastPosition()) {
          ErrorTone(console_);
        } else {
          Step(1);
        }
        break;
      case Key::Up:
        if (Position() == 1) {
          ErrorTone(console_);
        } else {
          Step(-1);
        }
        break;
      case Key::Home:
        if (Position() == 1) {
          ErrorTone(console_);
        } else {
          first_ = barRow_ = 1;
          Redraw();
        }
        break;
      case Key::End:
        if (Position() == LastPosition()) {
          ErrorTone(console_);
        } else {
          first_ = lastFirst_;
          barRow_ = barRows_;
          Redraw();
        }
        break;
      case Key::PgUp:
        first_ -= geometry_.rows;
        if (first_ < 1) {
          first_ = 1;
          ErrorTone(console_);
        }
        Redraw();
        break;
      case Key::PgDn:
        first_ += geometry_.rows;
        if (first_ > lastFirst_) {
          first_ = lastFirst_;
          ErrorTone(console_);
        }
        Redraw();
        break;
      default:
        ErrorTone(console_);
    }
  }
}

// The picker's: the marks around the text padded to the width, a longer text
// whole. The viewer's: the text cut or padded to the width, blank past the list.
std::string ListWindow::EntryLine(int k) const {
  const std::size_t width = static_cast<std::size_t>(geometry_.width);
  if (!Picking()) {
    std::string line = k >= 1 && k <= count_ ? entries_[static_cast<std::size_t>(k - 1)] : "";
    line.resize(width, ' ');
    return line;
  }
  const bool marked = (*marks_)[static_cast<std::size_t>(k - 1)] == '1';
  std::string line(1, marked ? '>' : ' ');
  line += entries_[static_cast<std::size_t>(k - 1)];
  if (line.size() < width + 1) line.resize(width + 1, ' ');
  line += marked ? '<' : ' ';
  return line;
}

void ListWindow::PrintLine(int windowRow) {
  PrintAt(console_, geometry_.top + windowRow, geometry_.left + 1, colours_.text,
          colours_.background, EntryLine(first_ + windowRow - 1));
}

void ListWindow::WriteBar(int attribute) {
  WriteDirect(console_, EntryLine(Position()), geometry_.top + barRow_, geometry_.left + 1, attribute);
}

// One entry on: the bar moves, or at its edge the text scrolls by a line.
void ListWindow::Step(int direction) {
  if (Picking()) WriteBar(CellAttribute(colours_.text, colours_.background));
  if (barRow_ != (direction > 0 ? barRows_ : 1)) {
    barRow_ += direction;
  } else {
    first_ += direction;
    // The picker's freed edge line takes the new current entry's text; the
    // bar then covers it, as the viewer's new line covers its blank one.
    ScrollRegion(console_, geometry_.top + 1, geometry_.left + 1, bottom_ - 1, right_ - 3, 1,
                 direction, Picking() ? entries_[static_cast<std::size_t>(Position() - 1)] : "");
  }
  if (Picking()) {
    WriteBar(HighlightAttribute);
  } else {
    PrintLine(direction > 0 ? geometry_.rows : 1);
  }
  DrawGlyph();
}

void ListWindow::Redraw() {
  first_ = std::max(std::min(first_, lastFirst_), 1);
  for (int r = 1; r <= geometry_.rows; ++r) PrintLine(r);
  if (Picking()) WriteBar(HighlightAttribute);
  DrawGlyph();
}

void ListWindow::DrawGlyph() {
  const int position = Position(), last = LastPosition();
  const int glyph = position == 1 ? (count_ == 1 ? 0 : 1) : position < last ? 2 : 3;
  // The picker spreads every entry over the rows, the viewer its first lines.
  // Held in single precision, which decides where halves fall.
  const float q = static_cast<float>(Picking() ? count_ : count_ - geometry_.rows) /
                  static_cast<float>(geometry_.rows);
  const int row = q > 0 ? static_cast<int>(static_cast<float>(position) / q + 0.5f) : 1;
  const int column = right_ - 1;
  if (markerRow_ != 0) {
    PrintAt(console_, geometry_.top + markerRow_, column, colours_.frame, colours_.background, " ");
  }
  markerRow_ = std::clamp(row, 1, geometry_.rows);
  PrintAt(console_, geometry_.top + markerRow_, column, colours_.frame, colours_.background,
          std::string(1, PositionGlyphs[static_cast<std::size_t>(glyph)]));
}
