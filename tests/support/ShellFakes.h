#pragma once
#include <memory>
#include <string>
#include <vector>

#include "console/Console.h"
#include "drive/Drive.h"
#include "dos/DriveTable.h"
#include "dos/FileServices.h"
#include "shell/MenuTable.h"
#include "shell/ProgramState.h"
#include "support/WatchedConsole.h"

// A drive with nothing on it; for tests that only need its letter to exist.
class EmptyDrive : public Drive {
 public:
  std::optional<std::vector<DirRecord>> ListDirectory(const DosPath& directory) override;
  std::unique_ptr<FileReader> OpenRead(const DosPath&) override { return nullptr; }
  using Drive::Create;
  std::unique_ptr<FileWriter> Create(const DosPath&, const FileIdentity*) override { return nullptr; }
  FileResult Delete(const DosPath&) override { return FileResult::FileNotFound; }
  FileResult MakeDirectory(const DosPath&) override { return FileResult::AccessDenied; }
  FileResult SetStamp(const DosPath&, const DosTime&) override { return FileResult::FileNotFound; }
  ClusterFigures Figures() override { return {1000, 4, 512, 500}; }
  std::uint8_t MediaByte() override { return 0xF8; }
  std::optional<std::string> VolumeLabel() override { return std::nullopt; }
  std::optional<FileIdentity> Identity(const DosPath&) override { return std::nullopt; }
  void Flush() override {}
  void NextMedium() override {}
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
