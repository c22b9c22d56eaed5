#include "support/ShellFakes.h"

#include "MainMenuTable.h"
#include "drive/DosName.h"

std::optional<std::vector<DirRecord>> EmptyDrive::ListDirectory(const DosPath& directory) {
  if (!directory.empty()) return std::nullopt;
  return std::vector<DirRecord>{};
}

KeyCode WatchedConsole::ReadKey(const Screen& screen) {
  Note();
  keyReadAt.push_back(TimeOfDay());
  return HeadlessConsole::ReadKey(screen);
}

void WatchedConsole::Tone(int hz, int ticks) {
  Note();
  HeadlessConsole::Tone(hz, ticks);
}

void WatchedConsole::Sleep(double seconds) {
  Note();
  HeadlessConsole::Sleep(seconds);
}

std::vector<std::string> WatchedConsole::StatusTexts() const {
  std::vector<std::string> texts;
  for (const Shown& shown : statusShown) texts.push_back(shown.text);
  return texts;
}

void WatchedConsole::Note() {
  if (!watched) return;
  const std::string text = WithoutTrailingBlanks(Text(*watched, 23, 16, 59));
  if (statusShown.empty() || statusShown.back().text != text) statusShown.push_back({TimeOfDay(), text});
}

ShellRig::ShellRig() {
  drives.Mount('A', std::make_unique<EmptyDrive>());
  drives.Mount('C', std::make_unique<EmptyDrive>());
  drives.SetCurrentDrive('C');
  device.watched = &console.screen;
}

MenuTable MenuWithoutCommands() {
  MenuTable menu = MainMenuTable();
  for (MenuRow& row : menu) row.command = nullptr;
  return menu;
}
