/*
 * Keeps a whole drive as one flat list of nodes, each with its full path; the root is the empty
 * path and has no node. A reader takes its own copy of the data when it is opened, while a writer
 * looks its node up by path on each call. Both hold a reference to the drive, for its failure
 * settings, its log of reads or its nodes, so the drive must outlive them.
 */
#include "support/MemoryDrive.h"

#include <algorithm>
#include <cstring>

#include "drive/DeviceError.h"

DosPath DosPathOfText(const std::string& path) {
  DosPath parts;
  std::size_t start = 0;
  while (start < path.size()) {
    // Without a further backslash find gives npos, which min turns into the end of the text. Empty
    // parts are dropped, so "\A\\B" gives A and B.
    const std::size_t cut = std::min(path.find('\\', start), path.size());
    if (cut > start) parts.push_back(path.substr(start, cut - start));
    start = cut + 1;
  }
  return parts;
}

namespace {

class MemoryReader : public FileReader {
 public:
  MemoryReader(const MemoryDrive::Node& node, FileIdentity identity, MemoryDrive& drive)
      : data_(node.data), stamp_(node.time), identity_(std::move(identity)), drive_(drive) {}
  DosTime Stamp() const override { return stamp_; }
  FileIdentity Identity() const override { return identity_; }
  long Read(std::uint8_t* buffer, std::size_t count) override {
    long got;
    // The test looks at where a read starts, not where it ends. With failReadAt at 3000 and blocks
    // of 2048, the reads at 0 and 2048 succeed and the one at 4096 fails. A negative value turns
    // this off.
    if (drive_.failReadAt >= 0 && static_cast<long>(offset_) >= drive_.failReadAt) {
      got = -1;
    } else {
      const std::size_t n = std::min(count, data_.size() - offset_);
      std::memcpy(buffer, data_.data() + offset_, n);
      offset_ += n;
      got = static_cast<long>(n);
    }
    // Failed reads are logged too, with -1 as their result.
    drive_.reads.push_back({count, got});
    return got;
  }

 private:
  std::string data_;
  DosTime stamp_;
  FileIdentity identity_;
  std::size_t offset_ = 0;
  MemoryDrive& drive_;
};

class MemoryWriter : public FileWriter {
 public:
  MemoryWriter(MemoryDrive& drive, DosPath path, std::size_t room) : drive_(drive), path_(std::move(path)), room_(room) {}
  ~MemoryWriter() override {
    // A writer dropped before Commit takes its file with it, even when Create had found the file
    // already there.
    if (!committed_) drive_.Delete(path_);
  }
  long Write(const std::uint8_t* buffer, std::size_t count) override {
    if (drive_.writeDeviceError) throw DeviceError(*drive_.writeDeviceError, "memory drive");
    // A full drive shows as a short count: with room for 1000 bytes, a write of 2048 stores 1000,
    // and the next one stores none.
    const std::size_t n = std::min(count, room_);
    room_ -= n;
    Node().data.append(reinterpret_cast<const char*>(buffer), n);
    return static_cast<long>(n);
  }
  bool Commit(const DosTime& stamp) override {
    Node().time = stamp;
    committed_ = true;
    return true;
  }

 private:
  // Searches again each time, because a kept pointer could go stale when nodes are added or
  // erased. The file must still be on the drive.
  MemoryDrive::Node& Node() {
    std::string text;
    for (const std::string& part : path_) text += (text.empty() ? "" : "\\") + part;
    return *drive_.Find(text);
  }
  MemoryDrive& drive_;
  DosPath path_;
  std::size_t room_;
  bool committed_ = false;
};

}  // namespace

// Adds the node without looking for its parent or for a node of the same path; lookups stop at the
// first match.
void MemoryDrive::AddFile(const std::string& path, std::string data, DosTime time, std::uint8_t attribute) {
  nodes_.push_back({DosPathOfText(path), false, std::move(data), time, attribute});
}

void MemoryDrive::AddDirectory(const std::string& path, std::uint8_t attribute) {
  nodes_.push_back({DosPathOfText(path), true, {}, {}, attribute});
}

// Names must match exactly, case included. The pointer holds only until the list of nodes changes.
MemoryDrive::Node* MemoryDrive::Find(const std::string& path) {
  const DosPath wanted = DosPathOfText(path);
  for (Node& node : nodes_) {
    if (node.path == wanted) return &node;
  }
  return nullptr;
}

std::size_t MemoryDrive::Stored() const {
  std::size_t total = 0;
  for (const Node& node : nodes_) total += node.data.size();
  return total;
}

std::optional<std::vector<DirRecord>> MemoryDrive::ListDirectory(const DosPath& directory) {
  // The root needs no node and can always be listed; any other path must name a directory, not a
  // file.
  if (!directory.empty()) {
    const auto it = std::find_if(nodes_.begin(), nodes_.end(),
                                 [&](const Node& n) { return n.path == directory && n.directory; });
    if (it == nodes_.end()) return std::nullopt;
  }
  std::vector<DirRecord> records;
  if (!directory.empty()) {
    records.push_back({".", 16, 0, {}});
    records.push_back({"..", 16, 0, {}});
  }
  for (const Node& node : nodes_) {
    // A direct child has one part more than the directory and the same beginning: for A, the path
    // A\B is listed and A\B\C is not.
    if (node.path.size() == directory.size() + 1 && std::equal(directory.begin(), directory.end(), node.path.begin())) {
      records.push_back({node.path.back(), node.attribute, static_cast<std::uint32_t>(node.data.size()), node.time});
    }
  }
  return records;
}

std::unique_ptr<FileReader> MemoryDrive::OpenRead(const DosPath& file) {
  for (const Node& node : nodes_) {
    if (node.path == file && !node.directory) return std::make_unique<MemoryReader>(node, *Identity(file), *this);
  }
  return nullptr;
}

std::unique_ptr<FileWriter> MemoryDrive::Create(const DosPath& file, const FileIdentity* sparing) {
  if (file.empty()) return nullptr;
  const DosPath parent(file.begin(), file.end() - 1);
  if (!ListDirectory(parent)) return nullptr;
  auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.path == file; });
  if (it != nodes_.end()) {
    if (it->directory || (it->attribute & 1)) return nullptr;
    // This check comes before the data is cleared, so the file to be spared keeps its contents.
    if (sparing && Identity(file) == *sparing) return nullptr;
    // A file written over keeps its attribute, and its old time until Commit.
    it->data.clear();
  } else {
    nodes_.push_back({file, false, {}, {}, 32});
  }
  // Counted after the clearing, so the old contents no longer take up room. With a capacity of
  // 1000 and 600 bytes in other files, the writer gets 400. A drive already over its capacity
  // gives 0, where the subtraction would wrap.
  const std::size_t stored = Stored();
  return std::make_unique<MemoryWriter>(*this, file, capacity > stored ? capacity - stored : 0);
}

FileResult MemoryDrive::Delete(const DosPath& file) {
  const auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.path == file; });
  if (it == nodes_.end()) return FileResult::FileNotFound;
  // Directories and files with the read-only bit are refused.
  if (it->directory || (it->attribute & 1)) return FileResult::AccessDenied;
  nodes_.erase(it);
  return FileResult::Done;
}

FileResult MemoryDrive::MakeDirectory(const DosPath& directory) {
  // The root is refused first, as it has no parent part to cut off below. A missing parent gives
  // PathNotFound, and a name already taken, by a file or a directory, AccessDenied.
  if (directory.empty()) return FileResult::AccessDenied;
  if (!ListDirectory(DosPath(directory.begin(), directory.end() - 1))) return FileResult::PathNotFound;
  if (std::any_of(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.path == directory; }))
    return FileResult::AccessDenied;
  nodes_.push_back({directory, true, {}, {}, 16});
  return FileResult::Done;
}

FileResult MemoryDrive::SetStamp(const DosPath& file, const DosTime& stamp) {
  for (Node& node : nodes_) {
    // A directory counts as not found, while the read-only bit does not stop a new stamp.
    if (node.path == file && !node.directory) {
      node.time = stamp;
      return FileResult::Done;
    }
  }
  return FileResult::FileNotFound;
}

std::optional<FileIdentity> MemoryDrive::Identity(const DosPath& file) {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    // The drive's address tells two drives apart and the position in the list tells its nodes
    // apart. Erasing a node shifts the later ones, so identities compare rightly only while no
    // earlier node has been removed.
    if (nodes_[i].path == file) return FileIdentity{reinterpret_cast<std::uintptr_t>(this), i, "memory"};
  }
  return std::nullopt;
}
