#include "commands/ViewFile.h"

#include <memory>
#include <string>

#include "commands/CommandSteps.h"
#include "console/ScreenPrimitives.h"
#include "console/YesNo.h"
#include "drive/DosName.h"
#include "console/Pause.h"
#include "selection/DirectoryPicker.h"
#include "selection/DriveLetterPrompt.h"
#include "selection/FileSpecification.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int WindowLeft = 22, WindowTop = 7, WindowRight = 73, WindowBottom = 16;
constexpr std::size_t PageLength = 275;
constexpr char EndOfText = 26;

// The viewed file as lines: a line ends at a carriage return (a line feed
// right after it belongs to that end) or at a line feed alone, and a Ctrl-Z
// ends the text, as in every text file the system reads. Every byte is read
// under the error trap, so a retry repeats exactly the failed read.
class LineSource {
 public:
  LineSource(ProgramState& state, std::unique_ptr<TextFileReader> file)
      : state_(state), file_(std::move(file)) {}

  bool MoreLines() { return Peek() != NoByte; }

  std::string NextLine() {
    std::string line;
    for (int byte = Take(); byte != NoByte; byte = Take()) {
      if (byte == '\n') break;
      if (byte == '\r') {
        if (Peek() == '\n') Take();
        break;
      }
      line += static_cast<char>(byte);
    }
    return line;
  }

 private:
  static constexpr int NoByte = -1;

  // The next byte as 0..255, or NoByte at the end of the text.
  int Peek() {
    if (pending_ == NoByte && !ended_) {
      char byte = 0;
      ended_ = !Trapped(state_, [&] { return file_->ReadByte(byte); }) || byte == EndOfText;
      if (!ended_) pending_ = static_cast<unsigned char>(byte);
    }
    return pending_;
  }

  int Take() {
    const int byte = Peek();
    pending_ = NoByte;
    return byte;
  }

  ProgramState& state_;
  std::unique_ptr<TextFileReader> file_;
  int pending_ = NoByte;
  bool ended_ = false;
};

std::string WithoutSurroundingBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string{} : WithoutTrailingBlanks(text.substr(first));
}

void ShowPage(ProgramState& state, const std::string& page) {
  Console& console = state.Console;
  DrawBox(console, WindowLeft, WindowTop, WindowRight, WindowBottom, "", 1, 0, 7, 0);
  SetTextWindow(console, WindowLeft, WindowTop, WindowRight, WindowBottom);
  GotoRowCol(console, WindowTop, WindowLeft);
  int column = 0, row = 0;
  WriteInWindow(console, page, column, row);
}

}  // namespace

void ViewFile(ProgramState& state) {
  ShowStatus(state, "Source Drive");
  AskDriveLetter(state);
  PickSourceDirectories(state, false);
  AskFileSpecification(state);

  const std::string name =
      state.Command.DriveList[0] + state.Command.SourcePathList.back() + state.Command.PatternList[0];
  const std::string terminated = name + '\0';
  if (Trapped(state, [&] { return state.Dos.FileExists(terminated); }) != FileResult::Done) {
    ShowMessage(state, "File does not exist.", 2);
    return;
  }

  LineSource file(state, Trapped(state, [&] { return state.Dos.OpenTextFile(name); }));
  DrawBox(state.Console, WindowLeft, WindowTop, WindowRight, WindowBottom, "", 1, 0, 7, 0);
  ShowStatus(state, "Continue [y/n]?");
  std::string page;
  while (file.MoreLines()) {
    page.clear();
    while (page.size() < PageLength && file.MoreLines()) {
      page += ' ' + WithoutSurroundingBlanks(file.NextLine());
    }
    ShowPage(state, page);
    if (AskYesNo(state.Console) == 'N') {
      ClearWorkArea(state);
      return;
    }
  }

  // The last page once more, padded out.
  if (page.size() < PageLength) page.resize(PageLength, ' ');
  ShowPage(state, page);
  // A deep path would run the message past the status line onto the frame.
  ShowMessage(state, ("End of " + name + ".").substr(0, StatusWidth), 2);
  ClearWorkArea(state);
}
