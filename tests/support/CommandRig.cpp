/*
 * Turns host directories into drives and runs the whole program over them with scripted keys. The
 * Add and Use methods create files and note drive mappings and a printer target; Mount passes
 * these to MountDrives, so they have to be called before it. RunFromMenu queues the complete key
 * sequence before the program starts, and the accessors then read the screens the device kept at
 * the key requests.
 */
#include "support/CommandRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "drive/DosName.h"
#include "dos/DriveMapping.h"
#include "selection/DisketteKeys.h"
#include "shell/MenuTable.h"
#include "shell/MainMenu.h"

namespace fs = std::filesystem;

namespace {

// "1989-03-17 10:05" as the local time of last change.
void SetLocalStamp(TempTree& tree, const std::string& relative, const std::string& stamp) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  // A stamp that doesn't give five numbers fails the test and leaves the file's time alone;
  // ASSERT_EQ returns from this helper only, so its caller goes on.
  ASSERT_EQ(std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d", &year, &month, &day, &hour, &minute), 5) << stamp;
  tree.Stamp(relative, year, month, day, hour, minute, 0);
}

}  // namespace

void CommandConsole::RunFromMenu(ProgramState& state, const MenuTable& menu, int menuItem,
                                 const std::vector<KeyCode>& script) {
  // Item 1 needs no Down and item 3 needs two, so the menu must open on its first item.
  for (int i = 1; i < menuItem; ++i) PushKey(Key::Down);
  PushKey(Key::Enter);
  PushKeys(script);
  PushKey(Key::Esc);
  RunProgram(state, menu, "NOSOUND");
  EXPECT_EQ(KeysLeft(), 0u);
}

KeyPart::KeyPart(const char* text) {
  // Going through unsigned char keeps characters above 127 from turning into negative key codes
  // where char is signed.
  for (const char* c = text; *c; ++c) keys.push_back(static_cast<KeyCode>(static_cast<unsigned char>(*c)));
}

std::vector<KeyCode> Keys(std::initializer_list<KeyPart> parts) {
  std::vector<KeyCode> keys;
  for (const KeyPart& part : parts) keys.insert(keys.end(), part.keys.begin(), part.keys.end());
  return keys;
}

// Set in the body because device is built before console, whose screen it watches.
CommandRig::CommandRig() { device.watched = &console.screen; }

CommandRig::~CommandRig() = default;

fs::path CommandRig::Root(char letter) const { return temp / std::string(1, letter); }

fs::path CommandRig::AddDrive(char letter, const std::vector<std::string>& options) {
  const fs::path root = Root(letter);
  fs::create_directories(root);
  AddDrivePath(letter, root, options);
  return root;
}

void CommandRig::AddDrivePath(char letter, const fs::path& path, const std::vector<std::string>& options) {
  mappings_.push_back({letter, path.string(), options});
}

fs::path CommandRig::AddDirectory(char letter, const std::string& relative) {
  const std::string path = std::string(1, letter) + "/" + relative;
  tree.Directory(path);
  return tree.Path(path);
}

fs::path CommandRig::AddFile(char letter, const std::string& relative, const std::string& contents,
                             const std::string& stamp) {
  const std::string path = std::string(1, letter) + "/" + relative;
  tree.File(path, contents);
  SetLocalStamp(tree, path, stamp);
  return tree.Path(path);
}

fs::path CommandRig::AddSparseFile(char letter, const std::string& relative, std::uintmax_t size,
                                   const std::string& stamp) {
  const fs::path path = AddFile(letter, relative);
  fs::resize_file(path, size);
  // Resizing changes the time of last change, so the stamp AddFile set has to be set again.
  SetLocalStamp(tree, std::string(1, letter) + "/" + relative, stamp);
  return path;
}

fs::path CommandRig::UsePrinterFile(const fs::path& file) {
  printerFile_ = file.empty() ? temp / "printer.out" : file;
  printer_ = printerFile_.string();
  return printerFile_;
}

void CommandRig::UsePrinterCommand(const std::string& command) { printer_ = "|" + command; }

std::string CommandRig::PrinterOutput() const {
  // If the file doesn't exist, the stream yields no characters and the result is empty.
  std::ifstream in(printerFile_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void CommandRig::Mount() {
  std::vector<DriveMappingSpec> specs;
  for (const Mapping& mapping : mappings_) specs.push_back({mapping.letter, mapping.path, mapping.options});
  // The process's own directory is no drive of these tests: the first drive is current.
  MountDrives(specs, printer_, drives);
  if (!mappings_.empty()) drives.SetCurrentDrive(mappings_.front().letter);
}

// menuKeys_ skips the screens from before the script, so i = 0 is its first key; at() throws if
// the program never asked for key i.
const Screen& CommandRig::AtScriptKey(std::size_t i) const { return device.atKey.at(menuKeys_ + i); }

const Screen& CommandRig::AtMenuAfter() const { return device.atKey.back(); }

std::string CommandRig::SummaryAfter() const {
  const Screen& screen = AtMenuAfter();
  std::string text = ShownText(screen, 15, 22, 52);
  const std::string more = ShownText(screen, 16, 22, 52);
  if (!more.empty()) text += " " + more;
  return IsRunSummary(text) ? text : std::string();
}

// The whole line has to fit. "1 file, 512 bytes, 1:02:03, 2 errors" does, as the diskette part may
// be absent and the time may have two or three parts.
bool IsRunSummary(const std::string& line) {
  static const std::regex summary(
      "[0-9,]+ files?, [0-9,]+ bytes?, ([0-9,]+ diskettes?, )?[0-9]+:[0-9]{2}(:[0-9]{2})?, "
      "(no errors|[0-9,]+ errors?)");
  return std::regex_match(line, summary);
}

bool CommandRig::MenuShownAfter() const {
  const Screen& screen = AtMenuAfter();
  const bool summary = !SummaryAfter().empty();
  for (int row = 6; row <= 17; ++row) {
    for (int column = 21; column <= 74; ++column) {
      const Cell& cell = screen.At(row, column);
      // Only a recognised summary earns this exception, and only in its two rows and with these
      // two attributes.
      if (summary && (row == 15 || row == 16) && (cell.attr == 0x2F || cell.attr == 0x22)) continue;
      if (cell.ch != ' ' || cell.attr != 0x22) return false;
    }
  }
  // The size check makes sure that a key was asked for beyond the first menuKeys_ ones, so the
  // screen isn't one from before the command.
  return ShownText(screen, 23, 16, 59).empty() && ShownText(screen, 19, 16, 59).empty() &&
         ShownText(screen, 21, 16, 59).empty() && device.atKey.size() > menuKeys_;
}

double CommandRig::SecondsShown(const std::string& text) const { return device.SecondsShown(text); }

// "Disk not ready." grows from 15 to 29 characters before the question is added. A message longer
// than 29 would be cut.
std::string WithRetryQuestion(const std::string& message) {
  std::string text = message;
  text.resize(45 - 16, ' ');  // the question stands at column 45
  return text + "Retry? [y/n]";
}
