#pragma once
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "drive/Drive.h"
#include "drive/Fd.h"
#include "drive/UnnamedFile.h"
#include "host/HostError.h"
#include "host/HostNaming.h"

struct UnflushedPaths;
class LocalTimes;

// Access and change time both: DOS keeps one.
std::array<timespec, 2> TimesOf(const DosTime& stamp, LocalTimes& times);

FileIdentity IdentityOf(const struct stat& st);

// Copies written aside: as files of no name while the process can name
// them afterwards (tried once), else under temporary names, each new.
struct TemporaryFiles {
  enum class Unnamed { Untried, Yes, No } unnamed = Unnamed::Untried;
  UnnamedLinking linking = UnnamedLinking::Untried;
  std::uint64_t count = 0;
};

// A hidden name never used before.
std::string TemporaryName(TemporaryFiles& temporaries);

// Whether this process can name a file of no name made in the directory:
// one is made, named with a hidden name and removed.
bool NamesUnnamedFiles(int directoryFd, TemporaryFiles& temporaries);

// Where a writer's file lives: its directory, open, and that directory's
// path from the root.
struct WriterPlace {
  std::shared_ptr<const Fd> directory;
  std::string relative;
  DirectoryKey key;
  std::shared_ptr<HostFolders> folders;  // kept in step with what the writer changes
  std::optional<FileIdentity> sparing;   // the source of the copy, never replaced
  std::shared_ptr<TemporaryFiles> temporaries;
  std::shared_ptr<LocalTimes> times;
};

// A reader of an open regular file (taken over), as it stood when opened
// (st). longName: the host name where the DOS name is not it, else empty.
std::unique_ptr<FileReader> MakeHostFileReader(int fd, const struct stat& st, DosTime stamp, std::string longName);

// A writer of an open file (taken over). name: the file written (empty for
// a file of no name). finalName: the name it takes at Commit, when it is
// written aside (empty when it is written in place); replacing: an entry of
// that name is there to be replaced. created: the file written is new in
// its directory, which then changed too. dosName: the DOS name the file was
// created by.
std::unique_ptr<FileWriter> MakeHostFileWriter(int fd, WriterPlace place, std::string name, std::string finalName,
                                               std::string dosName, bool replacing, bool created,
                                               std::shared_ptr<UnflushedPaths> unflushed);

// What reaches a host writer's file stays there, whatever fails afterwards.
void KeepWritten(FileWriter& writer);
