#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/Console.h"
#include "drive/DeviceError.h"
#include "dos/DriveTable.h"
#include "dos/FileServices.h"
#include "shell/ProgramState.h"
#include "support/CommandRig.h"

class TransferRig;

// A drive that hands everything to the real one and notes, for the rig, every
// file created (with the screen as it stood then), committed and deleted, and
// every flush.
// It can also misbehave on purpose.
class WatchedDrive : public Drive {
 public:
  WatchedDrive(TransferRig& rig, char letter, std::unique_ptr<Drive> inner)
      : rig_(rig), letter_(letter), inner_(std::move(inner)) {}

  // Stores one byte less of every write than it reports: a medium that lies.
  bool dropBytes = false;
  // Changes the first byte of the first write of the file of this name
  // ("A:\\DIR\\NAME.EXT") and says it stored it as given, liesLeft times.
  std::string lieAbout;
  int liesLeft = 0;
  // Creating a file, or flushing, raises this device error while
  // failuresLeft lasts.
  std::optional<DosError> createError;
  std::optional<DosError> flushError;
  int failuresLeft = 0;
  // A kept file's (the error log's) Commit fails, leaving the file as its
  // writes left it.
  bool keptCommitFails = false;
  // Notes every create as usual and then refuses it: shows what the engine
  // decided to write without writing it (a copy of gigabytes).
  bool refuseCreates = false;
  // Called after every write of a file being created with its name
  // ("A:\NAME.EXT") and the bytes written to it so far: a test can let time
  // pass or type a key in the middle of a copy.
  std::function<void(const std::string& file, std::uint64_t written)> onWrite;

  std::optional<std::vector<DirRecord>> ListDirectory(const DosPath& directory) override {
    return inner_->ListDirectory(directory);
  }
  std::optional<std::vector<DirRecord>> ListEntry(const DosPath& directory, const std::string& name) override {
    return inner_->ListEntry(directory, name);
  }
  std::optional<std::vector<DirRecord>> ListSubdirectories(const DosPath& directory) override {
    return inner_->ListSubdirectories(directory);
  }
  std::optional<Subdirectories> ListSubdirectoriesAndIdentity(const DosPath& directory) override {
    return inner_->ListSubdirectoriesAndIdentity(directory);
  }
  std::unique_ptr<FileReader> OpenRead(const DosPath& file) override { return inner_->OpenRead(file); }
  using Drive::Create;
  std::unique_ptr<FileWriter> Create(const DosPath& file, const FileIdentity* sparing) override;
  std::unique_ptr<FileWriter> CreateKept(const DosPath& file) override;
  Refusal LastRefusal() const override { return inner_->LastRefusal(); }
  FileResult Delete(const DosPath& file) override;
  FileResult MakeDirectory(const DosPath& directory) override { return inner_->MakeDirectory(directory); }
  std::optional<std::string> MakeNamedDirectory(const DosPath& parent, const std::string& dosName,
                                                const std::string& ownName) override {
    return inner_->MakeNamedDirectory(parent, dosName, ownName);
  }
  std::string DirectoryOwnName(const DosPath& directory) override { return inner_->DirectoryOwnName(directory); }
  std::vector<std::string> LinkLoops(const DosPath& directory) override { return inner_->LinkLoops(directory); }
  bool EntryGrowsDirectory(const DosPath& directory, const std::string& ownName) override {
    return inner_->EntryGrowsDirectory(directory, ownName);
  }
  FileResult RemoveDirectory(const DosPath& directory) override { return inner_->RemoveDirectory(directory); }
  bool DirectoryFull(const DosPath& directory, const std::string& ownName = {}) override {
    return inner_->DirectoryFull(directory, ownName);
  }
  FileResult SetStamp(const DosPath& file, const DosTime& stamp) override { return inner_->SetStamp(file, stamp); }
  ClusterFigures Figures() override { return inner_->Figures(); }
  SpaceFigures Space() override { return inner_->Space(); }
  std::uint8_t MediaByte() override { return inner_->MediaByte(); }
  std::optional<std::string> VolumeLabel() override { return inner_->VolumeLabel(); }
  std::optional<FileIdentity> Identity(const DosPath& file) override { return inner_->Identity(file); }
  void Flush() override;
  void NextMedium() override;
  int MediumNumber() const override { return inner_->MediumNumber(); }
  bool HasMedium() override { return inner_->HasMedium(); }
  MediumChange Changes() const override { return inner_->Changes(); }
  void SelectMedium(int number) override;
  std::string MediumName() const override { return inner_->MediumName(); }
  void BeginCommand() override { inner_->BeginCommand(); }

  // "A:\DIR\NAME.EXT" for a path of this drive.
  std::string Text(const DosPath& path) const;

 private:
  // Notes a file being created; a device error raised on purpose comes here.
  void NoteCreate(const DosPath& file);
  std::unique_ptr<FileWriter> Watch(const DosPath& file, std::unique_ptr<FileWriter> writer);

  TransferRig& rig_;
  char letter_;
  std::unique_ptr<Drive> inner_;
};

// Drives in a temporary directory and Copy and Move run over them through
// the whole program, from the main menu and back to it. Every drive is
// watched. Host files come from AddFile, the screens and status texts from
// the command rig.
class TransferRig : public CommandRig {
 public:
  // Runs as the program does with --no-catalogue --no-verify and without
  // parts: the tests that want a catalogue's file and room, the read-back or
  // a file in parts ask for them.
  TransferRig() {
    state.Catalogues = false;
    state.Verify = false;
    state.SplitFiles = false;
  }
  // An empty host directory as a fixed disk; the first drive added is the
  // current one, where the error log goes.
  std::filesystem::path AddHostDrive(char letter);
  // A host directory below another drive's root as a drive of its own.
  void AddHostDriveAt(char letter, const std::filesystem::path& directory);
  // A set of images disk01.img, disk02.img, ... made blank in the format
  // ("360K", "1.44M", ...) as each is first touched.
  void AddImageSet(char letter, const std::string& format);
  // An existing image file (or the path of one to come) as a drive.
  void AddImage(char letter, const std::filesystem::path& image, const std::vector<std::string>& options = {});
  // Image n of a drive's set.
  std::filesystem::path Member(char letter, int n) const;

  WatchedDrive& Watched(char letter);

  // Runs menu item 1 (Copy) or 2 (Move) with the key script and then Esc at
  // the menu; every key must be used.
  void Run(int menuItem, const std::vector<KeyCode>& script);
  // The same with menu item 1 doing the command given.
  void RunCommand(const std::function<void(ProgramState&)>& command, const std::vector<KeyCode>& script);
  // The screen when key i of the command's script was asked for.
  const Screen& AtScriptKey(std::size_t i) const;

  // What the error log holds on disk; empty when there is none.
  std::string Log() const;
  // The log's lines without their CR LF, the header included, the run's
  // summary at the end left off (LogSummary gives it).
  std::vector<std::string> LogLines() const;
  // The log's last line where it is the run's summary; empty otherwise.
  std::string LogSummary() const;

  struct Created {
    std::string file;        // "A:\NAME.EXT"
    int medium = 1;          // diskette of the set it went onto
    std::string status;      // the status line's message area
    std::string targetLine;  // row 19 from column 16
    std::string sourceLine;  // row 21 from column 16
  };
  std::vector<Created> created;
  // The files created on one drive, in order.
  std::vector<Created> CreatedOn(char letter) const;
  // "create X", "commit X", "delete X", "flush L", "next medium L" in the
  // order they happened.
  std::vector<std::string> events;
  // The events that concern one drive, in order.
  std::vector<std::string> EventsOn(char letter) const;
  // Called with every event as it happens.
  std::function<void(const std::string& event)> onEvent;
  void Note(const std::string& event);

 private:
  std::vector<std::string> AllLogLines() const;
  void Mount(char letter, std::unique_ptr<Drive> drive);
  char home_ = 0;
  std::size_t menuKeys_ = 0;
};

// The answers of one Copy or Move dialogue, as keys.
struct Answers {
  std::string list;            // the substitution list's name; empty for none
  std::string drives = "C";    // the source drive keys (with a list, Q ends the choice)
  std::vector<KeyCode> picker; // keys for the directory picker, when the drive has subdirectories
  std::string spec = "*.*";    // without a list
  std::string exclude;
  std::string target = "A";    // the key at "Target Drive:"
  std::string directory;
  std::string create;          // the answer to the creation question, when it comes
  std::string estimate = "n";  // empty for a fixed disk, where nothing is asked
  std::string begin = "y";
  std::vector<KeyCode> after;  // keys asked for during the transfer
};
std::vector<KeyCode> DialogueKeys(const Answers& answers);

// The lines of a substitution list, each ended by CR LF.
std::string ListText(const std::vector<std::string>& lines);
