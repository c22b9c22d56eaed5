// One Copy through the whole program over real drives, answered by script:
// every diskette prompt gets a key, so an image set fills as it would for a
// user swapping diskettes. Prints the seconds from the menu choice back to
// the menu, the diskette prompts and the files written.
// Usage: bench_transfer HOME SOURCE TARGET [LIST]
//   HOME    host directory of drive H: (current; the error log goes there)
//   SOURCE  host directory of drive C:, the files to copy
//   TARGET  drive A: - an image set (a name with ##) or a host directory
//   LIST    a substitution list in HOME naming the files; without it the
//           files of SOURCE's root (*.*) are copied
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/HeadlessConsole.h"
#include "dos/DriveMapping.h"
#include "dos/DriveTable.h"
#include "dos/FileServices.h"
#include "drive/StartupError.h"
#include "shell/MenuTable.h"
#include "shell/MainMenu.h"
#include "shell/ProgramState.h"
#include "transfer/TransferSetup.h"

namespace {

// Once the dialogue's keys are used, a key at a diskette prompt inserts the
// next diskette and any other key (the menu's) is Esc.
class BenchConsole : public HeadlessConsole {
 public:
  int prompts = 0;
  KeyCode ReadKey(const Screen& screen) override {
    if (KeysLeft() == 0) {
      if (Text(screen, 23, 16, 8) == "Diskette") {
        ++prompts;
        PushKey(Key::Space);
      } else {
        PushKey(Key::Esc);
      }
    }
    return HeadlessConsole::ReadKey(screen);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: bench_transfer HOME SOURCE TARGET [LIST]\n");
    return 2;
  }
  const std::string target = argv[3];
  const bool imageSet = target.find('#') != std::string::npos;
  std::vector<DriveMappingSpec> specs{{'H', argv[1], {}}, {'C', argv[2], {}}, {'A', target, {}}};
  if (imageSet) specs.back().options.push_back("format=1.44M");
  DriveTable drives;
  try {
    MountDrives(specs, "", drives);
  } catch (const StartupError& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 2;
  }
  drives.SetCurrentDrive('H');
  Dos dos(drives);
  BenchConsole device;
  Console console(device);
  ProgramState state(console, dos);

  std::string keys = "\r";  // menu item 1, Copy
  keys += argc == 5 ? std::string("y") + argv[4] + "\rCQ" : std::string("nC*.*\r");
  keys += "\rA\r";  // no exclusion, target A:, its root
  if (imageSet) keys += "n";  // no estimate
  keys += "y";
  device.PushText(keys);

  // The main menu clears what the command leaves: note it first.
  int files = -1;
  bool errors = false;
  MenuTable menu{};
  menu[0].command = [&](ProgramState& running) {
    Copy(running);
    files = running.Command.NonDirectoryCount;
    errors = running.Command.ErrorsEncountered;
  };
  const auto start = std::chrono::steady_clock::now();
  RunProgram(state, menu, "NOSOUND");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (files < 0) {
    std::fprintf(stderr, "the Copy ended early\n");
    return 1;
  }
  std::printf("korvane: %.3f s, %d files, %d diskette prompts, errors %s\n", seconds, files, device.prompts,
              errors ? "yes" : "no");
  return errors ? 1 : 0;
}
