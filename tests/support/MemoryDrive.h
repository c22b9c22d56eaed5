#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "drive/DeviceError.h"
#include "drive/Drive.h"

// A drive held in memory, listing its entries in the order they were added,
// with knobs for the failures a real medium shows: a full medium, a read
// that fails part way, a device error on writing; and a log of the block
// sizes its readers were asked for and gave.
class MemoryDrive : public Drive {
 public:
  struct Node {
    DosPath path;
    bool directory = false;
    std::string data;
    DosTime time;
    std::uint8_t attribute = 32;
  };

  // Paths as "A\\B.TXT" from the root.
  void AddFile(const std::string& path, std::string data, DosTime time = {1989, 3, 5, 9, 7, 0},
               std::uint8_t attribute = 32);
  void AddDirectory(const std::string& path, std::uint8_t attribute = 16);
  // The node at a path, or null.
  Node* Find(const std::string& path);

  std::optional<std::vector<DirRecord>> ListDirectory(const DosPath& directory) override;
  std::unique_ptr<FileReader> OpenRead(const DosPath& file) override;
  using Drive::Create;
  std::unique_ptr<FileWriter> Create(const DosPath& file, const FileIdentity* sparing) override;
  FileResult Delete(const DosPath& file) override;
  FileResult MakeDirectory(const DosPath& directory) override;
  FileResult SetStamp(const DosPath& file, const DosTime& stamp) override;
  ClusterFigures Figures() override { return figures; }
  std::uint8_t MediaByte() override { return media; }
  std::optional<std::string> VolumeLabel() override { return label; }
  std::optional<FileIdentity> Identity(const DosPath& file) override;
  void Flush() override { ++flushes; }
  void NextMedium() override {}

  std::uint8_t media = 0xF8;
  ClusterFigures figures{1000, 4, 512, 500};
  std::optional<std::string> label;
  std::size_t capacity = static_cast<std::size_t>(-1);  // bytes the files may hold in all
  long failReadAt = -1;        // a read starting at this offset fails
  std::optional<DosError> writeDeviceError;  // raised by every write when set
  int flushes = 0;             // calls of Flush

  struct ReadCall {
    std::size_t asked;
    long got;
  };
  std::vector<ReadCall> reads;

 private:
  std::size_t Stored() const;
  std::vector<Node> nodes_;
};

// "A\\B.TXT" as a path.
DosPath DosPathOfText(const std::string& path);
