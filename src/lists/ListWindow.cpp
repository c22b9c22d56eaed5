#include "lists/ListWindow.h"

#include <algorithm>
#include <array>
#include <vector>

#include "console/KeyReader.h"
#include "console/Pause.h"
#include "console/ScreenPrimitives.h"
#include "console/ScrollRegion.h"

namespace {

constexpr int HighlightAttribute = 112;  // black on light grey
constexpr KeyCode BranchKey = '+';      // the main keyboard's and the keypad's alike

// A branch's marks: '+' is in no DOS name, so they never pass for a path's
// characters, and they name the key that sets them.
constexpr char BranchMark = '+';

// Code page 437: 0 a one-entry list, 1 at the top, 2 in between, 3 at the bottom.
constexpr std::array<char, 4> PositionGlyphs{8, 25, 18, 24};

}  // namespace

ListWindow::ListWindow(Console& console, const ListGeometry& geometry, const ListColours& colours,
                       std::span<const std::string> entries, std::string* marks, const BranchOptions& branches)
    : console_(console), geometry_(geometry), colours_(colours), entries_(entries), marks_(marks),
      branches_(branches),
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
  if (Branching() && !branches_.hint.empty()) {
    // Ends under the right marks; nothing else is ever written on this row.
    const int end = geometry_.left + geometry_.width + 2;
    const int column = std::max(geometry_.left + 1, end - static_cast<int>(branches_.hint.size()) + 1);
    PrintAt(console_, bottom_, column, colours_.frame, colours_.background, std::string(branches_.hint));
  }
  Redraw();
  // A diskette change would spoil what is shown; it waits for the end.
  DisketteKeyScope wait(console_, Console::DisketteKeys::Defer);
  const KeyCode endKey = Picking() ? Key::Enter : Key::Esc;
  for (;;) {
    const KeyCode key = ReadKeyCode(console_);
    if (key == endKey) return;
    if (key == Key::Space && Picking()) {
      ToggleSingle();
      continue;
    }
    if (key == BranchKey && Branching()) {
      ToggleBranch();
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

// Below a flagged branch root: the entry is the branch's already.
bool ListWindow::InBranch(int k) const {
  if (!Branching()) return false;
  for (int p = branches_.parents[static_cast<std::size_t>(k - 1)]; p >= 0;
       p = branches_.parents[static_cast<std::size_t>(p)]) {
    if ((*marks_)[static_cast<std::size_t>(p)] == '2') return true;
  }
  return false;
}

// Space flags the entry alone or takes its flag off, a branch root's too.
void ListWindow::ToggleSingle() {
  const int k = Position();
  if (InBranch(k)) {
    ErrorTone(console_);
    return;
  }
  Mark(k) = Mark(k) == '0' ? '1' : '0';
  Redraw();
}

// `+` flags the entry as a branch root, or takes that flag off. The flags
// below it go: the branch takes those entries, and each is taken once.
void ListWindow::ToggleBranch() {
  const int k = Position();
  if (InBranch(k)) {
    ErrorTone(console_);
    return;
  }
  if (Mark(k) == '2') {
    Mark(k) = '0';
  } else {
    Mark(k) = '2';
    // Parents stand first, so one pass finds every entry below.
    std::vector<bool> below(static_cast<std::size_t>(count_), false);
    for (std::size_t j = static_cast<std::size_t>(k); j < below.size(); ++j) {
      const int p = branches_.parents[j];
      below[j] = p == k - 1 || (p >= k && below[static_cast<std::size_t>(p)]);
      if (below[j]) (*marks_)[j] = '0';
    }
  }
  Redraw();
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
  const char mark = (*marks_)[static_cast<std::size_t>(k - 1)];
  const bool branch = mark == '2' || InBranch(k);
  const char left = branch ? BranchMark : mark == '1' ? '>' : ' ';
  const char right = branch ? BranchMark : mark == '1' ? '<' : ' ';
  std::string line(1, left);
  line += entries_[static_cast<std::size_t>(k - 1)];
  if (line.size() < width + 1) line.resize(width + 1, ' ');
  line += right;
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
