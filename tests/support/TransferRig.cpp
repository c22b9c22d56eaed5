/*
 * Wraps every drive of the rig so that a copy run over real host directories or images leaves a
 * record a test can check. Mount puts a WatchedDrive around the real drive; its Create notes the
 * file and then wraps the writer too, so that writes and the commit pass through here on their way
 * down. Events end up in the rig through Note, in the order they happened. The rest reads results
 * back from the error log on disk, or turns a dialogue's answers into the keys that give them.
 */
#include "support/TransferRig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "drive/DeviceError.h"
#include "dos/DriveMapping.h"
#include "host/HostDrive.h"
#include "fat/ImageDrive.h"
#include "selection/DisketteKeys.h"
#include "shell/MenuTable.h"

namespace fs = std::filesystem;

namespace {

class WatchedWriter : public FileWriter {
 public:
  WatchedWriter(std::unique_ptr<FileWriter> inner, bool dropBytes, TransferRig& rig, const WatchedDrive& drive,
                std::string name, bool lie)
      : inner_(std::move(inner)), dropBytes_(dropBytes), rig_(rig), drive_(drive), name_(std::move(name)), lie_(lie) {}

  // Reports what the caller expects even where something else was stored. A lie flips one bit of
  // the first byte, so 'A' (0x41) is stored as 'a' (0x61); it comes before dropBytes. With
  // dropBytes a write of 512 stores 511 and reports 512. An error from the real writer is passed
  // on as it is.
  long Write(const std::uint8_t* buffer, std::size_t count) override {
    long reported = 0;
    if (lie_ && count > 0) {
      // Cleared at once, so only the first write that holds data is changed.
      lie_ = false;
      std::vector<std::uint8_t> changed(buffer, buffer + count);
      changed[0] ^= 0x20;
      reported = inner_->Write(changed.data(), count);
    } else if (!dropBytes_ || count == 0) {
      reported = inner_->Write(buffer, count);
    } else {
      const long stored = inner_->Write(buffer, count - 1);
      reported = stored < 0 ? stored : stored + 1;
    }
    // Counts the bytes reported, not those stored; a failed write adds nothing, though onWrite is
    // still called after it.
    if (reported > 0) written_ += static_cast<std::uint64_t>(reported);
    if (drive_.onWrite) drive_.onWrite(name_, written_);
    return reported;
  }

  bool SetLongName(const std::string& name) override { return inner_->SetLongName(name); }
  std::optional<StoredNames> Renamed() const override { return inner_->Renamed(); }

  bool Commit(const DosTime& stamp) override {
    const bool committed = inner_->Commit(stamp);
    // Noted only after success: a create without a commit in the events means the file was not
    // completed.
    if (committed) rig_.Note("commit " + name_);
    return committed;
  }

 private:
  std::unique_ptr<FileWriter> inner_;
  bool dropBytes_;
  TransferRig& rig_;
  // Held by reference, so an onWrite set while the file is open still takes effect; the drive must
  // outlive the writer.
  const WatchedDrive& drive_;
  std::string name_;
  std::uint64_t written_ = 0;
  bool lie_;
};

// Gives the file up instead of committing it, as a close that fails does.
class UncommittedWriter : public FileWriter {
 public:
  explicit UncommittedWriter(std::unique_ptr<FileWriter> inner) : inner_(std::move(inner)) {}
  long Write(const std::uint8_t* buffer, std::size_t count) override {
    return inner_ ? inner_->Write(buffer, count) : -1;
  }
  bool Commit(const DosTime&) override {
    // Destroys the real writer without its Commit; a later Write finds none and gives -1.
    inner_.reset();
    return false;
  }

 private:
  std::unique_ptr<FileWriter> inner_;
};

}  // namespace

// Goes round NoteCreate and Watch, so a kept file shows up in neither the events nor the created
// list.
std::unique_ptr<FileWriter> WatchedDrive::CreateKept(const DosPath& file) {
  std::unique_ptr<FileWriter> writer = inner_->CreateKept(file);
  if (!writer || !keptCommitFails) return writer;
  return std::make_unique<UncommittedWriter>(std::move(writer));
}

std::string WatchedDrive::Text(const DosPath& path) const {
  std::string text = std::string(1, letter_) + ":";
  for (const std::string& part : path) text += "\\" + part;
  return path.empty() ? text + "\\" : text;
}

// Throws before anything is noted, so a create that fails this way leaves no trace in the rig.
// failuresLeft is shared with flushError.
void WatchedDrive::NoteCreate(const DosPath& file) {
  if (createError && failuresLeft > 0) {
    --failuresLeft;
    throw DeviceError(*createError);
  }
  const Screen& screen = rig_.console.screen;
  // The medium number and the screen are read before the real drive creates the file.
  rig_.created.push_back({Text(file), inner_->MediumNumber(), ShownText(screen, 23, 16, 59),
                          ShownText(screen, 19, 16, 59), ShownText(screen, 21, 16, 59)});
  rig_.Note("create " + Text(file));
}

std::unique_ptr<FileWriter> WatchedDrive::Watch(const DosPath& file, std::unique_ptr<FileWriter> writer) {
  if (!writer) return writer;
  // The lie is used up when the file is created, even if nothing is then written to it.
  const bool lie = Text(file) == lieAbout && liesLeft > 0;
  if (lie) --liesLeft;
  return std::make_unique<WatchedWriter>(std::move(writer), dropBytes, rig_, *this, Text(file), lie);
}

std::unique_ptr<FileWriter> WatchedDrive::Create(const DosPath& file, const FileIdentity* sparing) {
  // Comes before the refusal, so refused files are noted as well.
  NoteCreate(file);
  if (refuseCreates) return nullptr;
  return Watch(file, inner_->Create(file, sparing));
}

FileResult WatchedDrive::Delete(const DosPath& file) {
  const FileResult deleted = inner_->Delete(file);
  if (deleted == FileResult::Done) rig_.Note("delete " + Text(file));
  return deleted;
}

void WatchedDrive::Flush() {
  if (flushError && failuresLeft > 0) {
    --failuresLeft;
    throw DeviceError(*flushError);
  }
  // The flush is noted once it has succeeded, whereas the medium changes below are noted before
  // they are carried out.
  inner_->Flush();
  rig_.Note("flush " + std::string(1, letter_));
}

void WatchedDrive::NextMedium() {
  rig_.Note("next medium " + std::string(1, letter_));
  inner_->NextMedium();
}

void WatchedDrive::SelectMedium(int number) {
  rig_.Note("medium " + std::to_string(number) + " " + std::string(1, letter_));
  inner_->SelectMedium(number);
}

void TransferRig::Mount(char letter, std::unique_ptr<Drive> drive) {
  drives.Mount(letter, std::make_unique<WatchedDrive>(*this, letter, std::move(drive)));
  // The first letter mounted stays home for good; Log looks for the error log in its root.
  if (home_ == 0) {
    home_ = letter;
    drives.SetCurrentDrive(letter);
  }
}

fs::path TransferRig::AddHostDrive(char letter) {
  const fs::path root = Root(letter);
  fs::create_directories(root);
  Mount(letter, std::make_unique<HostDrive>(root.string(), HostDrive::Options{}));
  return root;
}

void TransferRig::AddHostDriveAt(char letter, const fs::path& directory) {
  fs::create_directories(directory);
  Mount(letter, std::make_unique<HostDrive>(directory.string(), HostDrive::Options{}));
}

void TransferRig::AddImage(char letter, const fs::path& image, const std::vector<std::string>& options) {
  Mount(letter, MakeImageDrive({letter, image.string(), options}));
}

void TransferRig::AddImageSet(char letter, const std::string& format) {
  fs::create_directories(Root(letter));
  AddImage(letter, Root(letter) / "disk##.img", {"format=" + format});
}

fs::path TransferRig::Member(char letter, int n) const {
  // Pads to two digits: 3 gives disk03.img, 12 gives disk12.img.
  std::string number = std::to_string(n);
  if (number.size() < 2) number.insert(0, "0");
  return Root(letter) / ("disk" + number + ".img");
}

// The cast holds only for drives that came in through Mount, and the letter must be mounted.
WatchedDrive& TransferRig::Watched(char letter) { return static_cast<WatchedDrive&>(*drives.Find(letter)); }

// Skips the screens of the keys asked for before the script began.
const Screen& TransferRig::AtScriptKey(std::size_t i) const { return device.atKey.at(menuKeys_ + i); }

void TransferRig::Note(const std::string& event) {
  // Stored before the callback runs, so onEvent already finds the event in the list.
  events.push_back(event);
  if (onEvent) onEvent(event);
}

std::vector<TransferRig::Created> TransferRig::CreatedOn(char letter) const {
  std::vector<Created> on;
  for (const Created& file : created) {
    if (file.file[0] == letter) on.push_back(file);
  }
  return on;
}

std::vector<std::string> TransferRig::EventsOn(char letter) const {
  // Events name a drive in two ways: "create A:\X" has the letter with a colon, "flush A" ends in
  // the bare letter.
  const std::string file = std::string(" ") + letter + ":", drive = std::string(" ") + letter;
  std::vector<std::string> on;
  for (const std::string& event : events) {
    if (event.find(file) != std::string::npos || event.ends_with(drive)) on.push_back(event);
  }
  return on;
}

std::string TransferRig::Log() const {
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(Root(home_), ignored)) {
    std::string name = entry.path().filename().string();
    // Host names may differ in case, so the name is compared in lower case.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "korvane.err") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  return {};
}

std::vector<std::string> TransferRig::LogLines() const {
  std::vector<std::string> lines = AllLogLines();
  // Only the last line can be the summary; one that looks like it further up stays in.
  if (!lines.empty() && IsRunSummary(lines.back())) lines.pop_back();
  return lines;
}

std::string TransferRig::LogSummary() const {
  const std::vector<std::string> lines = AllLogLines();
  return !lines.empty() && IsRunSummary(lines.back()) ? lines.back() : std::string();
}

std::vector<std::string> TransferRig::AllLogLines() const {
  std::vector<std::string> lines;
  const std::string log = Log();
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      // An unfinished last line is marked so that a comparison fails visibly: "a\r\nb" gives "a"
      // and "b<no CR LF>".
      lines.push_back(log.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(log.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string ListText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The keys must follow the order in which the dialogue asks. The default answers give n, C, *.*
// and Enter, Enter for no exclusion, A, Enter for no directory, n, y. With a list, its name comes
// first and the file specification is left out.
std::vector<KeyCode> DialogueKeys(const Answers& answers) {
  std::vector<KeyCode> keys;
  const auto text = [&](const std::string& part) {
    // Through unsigned char, so that characters above 127 do not become negative key codes.
    for (unsigned char c : part) keys.push_back(static_cast<KeyCode>(c));
  };
  if (answers.list.empty()) {
    text("n");
  } else {
    text("y" + answers.list + "\r");
  }
  text(answers.drives);
  keys.insert(keys.end(), answers.picker.begin(), answers.picker.end());
  if (answers.list.empty()) text(answers.spec + "\r");
  text(answers.exclude + "\r");
  text(answers.target);
  text(answers.directory + "\r");
  text(answers.create);
  text(answers.estimate);
  text(answers.begin);
  keys.insert(keys.end(), answers.after.begin(), answers.after.end());
  return keys;
}
