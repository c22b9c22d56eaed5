#pragma once
#include <memory>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/HeadlessConsole.h"
#include "drive/Drive.h"
#include "dos/DriveTable.h"
#include "dos/FileServices.h"
#include "shell/MenuTable.h"
#include "shell/ProgramState.h"

// A drive with nothing on it; for tests that only need its letter to exist.
class EmptyDrive : public Drive {
 public:
  std::optional<std::vector<DirRecord>> ListDirectory(const DosPath& directory) override;
  std::unique_ptr<FileReader> OpenRead(const DosPath&) override { return nullptr; }
  using Drive::Create;
  std::unique_ptr<FileWriter> Create(const DosPath&, const FileIdentity*) override { return nullptr; }
  bool Delete(const DosPath&) override { return false; }
  bool MakeDirectory(const DosPath&) override { return false; }
  FileResult SetStamp(const DosPath&, const DosTime&) override { return FileResult::FileNotFound; }
  ClusterFigures Figures() override { return {1000, 4, 512, 500}; }
  std::uint8_t MediaByte() override { return 0xF8; }
  std::optional<std::string> VolumeLabel() override { return std::nullopt; }
  std::optional<FileIdentity> Identity(const DosPath&) override { return std::nullopt; }
  void Flush() override {}
  void NextMedium() override {}
};

// A headless console that also notes, at every wait (sleep, tone, key read),
// what the status line's message area shows whenever that has changed, so a
// test can follow messages that are replaced before the next key is read.
class WatchedConsole : public HeadlessConsole {
 public:
  struct Shown {
    double at;
    std::string text;  // row 23, columns 16..74, trailing blanks dropped
  };

  const Screen* watched = nullptr;
  std::vector<Shown> statusShown;
  std::vector<double> keyReadAt;

  KeyCode ReadKey(const Screen& screen) override;
  void Tone(int hz, int ticks) override;
  void Sleep(double seconds) override;

  // The texts of statusShown, in order.
  std::vector<std::string> StatusTexts() const;

 private:
  void Note();
};

// A text file that records what was written and whether it was closed.
class RecordingTextWriter : public TextFileWriter {
 public:
  explicit RecordingTextWriter(bool& closed) : closed_(closed) {}
  ~RecordingTextWriter() override { closed_ = true; }
  void Write(std::string_view text) override { written += text; }
  void Close() override { closed_ = true; }
  std::string written;

 private:
  bool& closed_;
};

// A program state over a watched headless console and drives A: and C:
// (C: current), for tests of the shell and of everything built on it.
struct ShellRig {
  ShellRig();
  WatchedConsole device;
  Console console{device};
  DriveTable drives;
  Dos dos{drives};
  ProgramState state{console, dos};
};

// The program's main menu with every command empty: each item but Exit goes
// straight back to the menu.
MenuTable MenuWithoutCommands();
