#pragma once
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/KeyCode.h"
#include "dos/DriveTable.h"
#include "dos/FileServices.h"
#include "shell/MenuTable.h"
#include "shell/ProgramState.h"
#include "support/SelectionFixtures.h"
#include "support/ShellFakes.h"
#include "support/TempTree.h"

// A screen-keeping console that runs the whole program from a menu.
class CommandConsole : public ScreenKeepingConsole {
 public:
  // Runs the whole program: the menu item is chosen, the command gets the
  // script and the menu shown after it Esc. Every key must be used.
  void RunFromMenu(ProgramState& state, const MenuTable& menu, int menuItem,
                   const std::vector<KeyCode>& script);
};

// Keys of a script: texts (each character a key) and single keys.
struct KeyPart {
  KeyPart(const char* text);
  KeyPart(KeyCode key) : keys{key} {}
  std::vector<KeyCode> keys;
};
std::vector<KeyCode> Keys(std::initializer_list<KeyPart> parts);

// Host directories under a temporary root as drives, and the whole program
// run over them from the main menu: the menu item is chosen, the command gets
// its key script, and the menu shown after it gets Esc.
class CommandRig {
 public:
  CommandRig();
  ~CommandRig();
  CommandRig(const CommandRig&) = delete;
  CommandRig& operator=(const CommandRig&) = delete;

  // An empty host directory mounted as the drive (the first one added is current).
  std::filesystem::path AddDrive(char letter, const std::vector<std::string>& options = {});
  // A drive of another kind: the path as given (an image file, for example).
  void AddDrivePath(char letter, const std::filesystem::path& path,
                    const std::vector<std::string>& options = {});
  // A file below a drive's root ("DIR/name.txt"), its directories created,
  // with its contents and a local time of last change.
  std::filesystem::path AddFile(char letter, const std::string& relative,
                                const std::string& contents = "", const std::string& stamp = "1989-03-17 10:05");
  // A sparse file of the size (no data written), for sizes past 32 bits.
  std::filesystem::path AddSparseFile(char letter, const std::string& relative, std::uintmax_t size,
                                      const std::string& stamp = "1989-03-17 10:05");
  std::filesystem::path AddDirectory(char letter, const std::string& relative);
  std::filesystem::path Root(char letter) const;

  // Print-outs go to a file (created on first print): printer.out in the
  // temporary root unless another is named.
  std::filesystem::path UsePrinterFile(const std::filesystem::path& file = {});
  // Print-outs go to a command through the shell.
  void UsePrinterCommand(const std::string& command);
  std::string PrinterOutput() const;

  // Runs the program through menu item 1..9 with the script; throws when the
  // script runs dry. Afterwards every key has been used.
  void Run(int menuItem, const std::vector<KeyCode>& script);

  // Runs the program with keys given from the main menu on; the last one
  // must end it. Every key has been used afterwards.
  void RunKeys(const std::vector<KeyCode>& keys);

  // The screen when key i of the command's script was asked for.
  const Screen& AtScriptKey(std::size_t i) const;
  // The screen when the main menu asked for its key after the command.
  const Screen& AtMenuAfter() const;
  // True when that screen shows the main-menu display: empty green work
  // area (but for the summary a Copy or Move leaves there), blank status
  // line and value fields.
  bool MenuShownAfter() const;
  // The summary a Copy or Move left in the work area at the menu, its rows
  // joined; empty for none.
  std::string SummaryAfter() const;
  // The status texts shown during the run, in order.
  std::vector<std::string> StatusTexts() const { return device.StatusTexts(); }
  // Seconds a status text stood (to the next change), or -1 when not shown.
  double SecondsShown(const std::string& text) const;

  TempTree tree;
  std::filesystem::path temp{tree.Root()};
  CommandConsole device;
  Console console{device};
  DriveTable drives;
  Dos dos{drives};
  ProgramState state{console, dos};

 private:
  struct Mapping {
    char letter;
    std::string path;
    std::vector<std::string> options;
  };
  std::vector<Mapping> mappings_;
  std::string printer_;
  std::filesystem::path printerFile_;
  std::size_t menuKeys_ = 0;
  void Mount();
};

// Whether the line is the summary a Copy or Move ends with ("3 files,
// 1,234 bytes, 2 diskettes, 0:05, no errors").
bool IsRunSummary(const std::string& line);

// The status line of the error trap's retry question after its message.
std::string WithRetryQuestion(const std::string& message);
