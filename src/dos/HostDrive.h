#pragma once
#include <optional>
#include <string>
#include <vector>

#include "dos/Drive.h"

// A drive over a host directory. Every DOS name is looked up in a listing of
// its host directory, so no typed text ever becomes a host path: a name holding
// '/', an absolute host path, ".." above the root and symbolic links that lead
// out of the root (or back up to one of their own parent directories) all
// name nothing. Host names that are DOS names show upper-cased; the others
// get ~N aliases, numbered in the sorted order of the host names.
class HostDrive : public Drive {
 public:
  struct Options {
    bool removable = false;              // a diskette drive (media 0xF0)
    std::optional<std::string> label;    // up to 11 characters
  };

  // root: an existing host directory (made canonical here).
  HostDrive(const std::string& root, Options options);

  std::optional<std::vector<DirRecord>> ListDirectory(const DosPath& directory) override;
  std::unique_ptr<FileReader> OpenRead(const DosPath& file) override;
  std::unique_ptr<FileWriter> Create(const DosPath& file) override;
  bool Delete(const DosPath& file) override;
  bool MakeDirectory(const DosPath& directory) override;
  int SetStamp(const DosPath& file, const DosTime& stamp) override;
  ClusterFigures Figures() override;
  std::uint8_t MediaByte() override;
  std::optional<std::string> VolumeLabel() override;
  std::optional<FileIdentity> Identity(const DosPath& file) override;
  void NextMedium() override {}

  // The canonical host path of the root.
  const std::string& Root() const { return root_; }

  // The DOS path of a directory given by its host names from the root;
  // nullopt when one of them is not listed as a directory.
  std::optional<DosPath> DosPathOf(const std::vector<std::string>& hostNames);

 private:
  struct Entry {
    std::string hostName;
    DirRecord record;
  };
  struct Listing {
    std::vector<Entry> entries;  // in the host's order
    DosTime stamp;               // the directory's own
  };
  struct Located {
    std::string directory;  // host path of the parent
    std::optional<Entry> entry;
  };

  // Names: kinds, names and the hidden bit only, as far as the directory
  // itself tells them (for finding a path); Full: every field.
  enum class Detail { Names, Full };
  std::optional<Listing> Scan(const std::string& hostDirectory, Detail detail);
  // The host path of the directory reached from the root through the names
  // (DOS names, or host names), noting the DOS names on the way.
  std::optional<std::string> Descend(const std::vector<std::string>& names, bool byHostName, DosPath* dosPath);
  std::optional<std::string> HostDirectory(const DosPath& directory);
  // nullopt when the parent directory is missing; no entry when the name is.
  std::optional<Located> Locate(const DosPath& file);
  void NameEntries(std::vector<Entry>& entries) const;
  bool LeadsOut(const std::string& hostDirectory, const std::string& name, bool& canonicalKnown,
                std::string& canonicalDirectory) const;
  void CheckRoot() const;

  std::string root_;
  Options options_;
};
