#include "host/HostFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "drive/DosName.h"
#include "drive/StopRequest.h"
#include "host/ConfinedPath.h"
#include "host/HostFlush.h"
#include "host/HostTime.h"

std::array<timespec, 2> TimesOf(const DosTime& stamp, LocalTimes& times) {
  const timespec when{static_cast<time_t>(times.HostSecondsOf(stamp)), 0};
  return {when, when};
}

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), {}};
}

std::string TemporaryName(TemporaryFiles& temporaries) {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%08llx", static_cast<unsigned long long>(temporaries.count++ & 0xFFFFFFFFu));
  return std::string(TemporaryPrefix) + std::to_string(getpid()) + "." + suffix;
}

namespace {

// The host layer moves data in large chunks under the callers' small blocks,
// as the disk buffers of a DOS system did: one system call per chunk instead
// of one per 2048-byte block.
constexpr std::size_t ChunkBytes = 128 * 1024;
// Where a small file's chunks start.
constexpr std::size_t SmallChunkBytes = 8 * 1024;
// From this size on, the host may take longer to free a removed file's
// blocks than a signal's ending may take.
constexpr off_t LargeRemoval = 64 << 20;

// Names a file of no name with a hidden name of its own in the directory;
// nullopt (errno) when it could not be named.
std::optional<std::string> LinkAside(int fd, int directoryFd, TemporaryFiles& temporaries) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(temporaries);
    if (LinkUnnamed(fd, directoryFd, name, &temporaries.linking)) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Keeps an open file (already unlinked) alive in a child until this process
// has ended, so that the host frees its blocks after our exit, not before.
void HandOverLastReference(int fd) {
  int parentGone[2];
  if (pipe2(parentGone, O_CLOEXEC) != 0) return;
  Fd readEnd(parentGone[0]), writeEnd(parentGone[1]);
  const pid_t child = fork();
  if (child == 0) {
    // Only the file and the pipe stay open: nothing of the terminal.
    dup2(fd, 0);
    dup2(parentGone[0], 1);
    close_range(2, ~0U, 0);
    char byte;
    while (read(1, &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  readEnd.Close();
  // The write end closes with this process, which lets the child go.
  if (child >= 0) writeEnd.Release();
}

}  // namespace

bool NamesUnnamedFiles(int directoryFd, TemporaryFiles& temporaries) {
  Fd probe(OpenUnnamed(directoryFd, 0600));
  if (!probe.Valid()) return false;
  const std::optional<std::string> name = LinkAside(probe.Get(), directoryFd, temporaries);
  if (name) unlinkat(directoryFd, name->c_str(), 0);
  return name.has_value();
}

namespace {

class HostFileReader : public FileReader {
 public:
  HostFileReader(int fd, const struct stat& st, DosTime stamp, std::string longName)
      : fd_(fd),
        // A small file's chunk as small: the program reads many of them.
        chunkBytes_(std::min<std::size_t>(ChunkBytes, (static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) /
                                                           SmallChunkBytes + 1) * SmallChunkBytes)),
        chunk_(new std::uint8_t[chunkBytes_]),
        stamp_(stamp),
        identity_(IdentityOf(st)),
        sizeAtOpen_(st.st_size),
        // Fewer blocks than its bytes take: it has holes, which the copy
        // keeps (the kernel's copy fills them on most file systems).
        sparse_(st.st_blocks * 512 < st.st_size),
        longName_(std::move(longName)) {}
  HostFileReader(const HostFileReader&) = delete;
  HostFileReader& operator=(const HostFileReader&) = delete;

  DosTime Stamp() const override { return stamp_; }
  FileIdentity Identity() const override { return identity_; }
  std::string LongName() const override { return longName_; }

  long Read(std::uint8_t* buffer, std::size_t count) override {
    if (next_ == filled_) {
      const long got = ReadChunk();
      if (got <= 0) return got;
    }
    const std::size_t n = std::min(count, filled_ - next_);
    std::memcpy(buffer, chunk_.get() + next_, n);
    next_ += n;
    return static_cast<long>(n);
  }

  // From the start to the end the file has now, whatever was read.
  ReadBackResult ReadBackFromMedium(const ReadProgress& progress) override {
    return ReadFromMedium(fd_.Get(), {FileExtent{}}, progress);
  }

  // Up to count bytes copied by the kernel from where the reader stands to
  // the end of out; only while nothing read is held back. As Read, a short
  // copy that ended where the file ended when opened found all there was.
  long CopyTo(int out, std::size_t count) {
    if (next_ != filled_) return FileWriter::NoKernelCopy;
    if (atEnd_) return 0;
    if (sparse_) {
      const long got = CopySparse(out, count);
      if (got != FileWriter::NoKernelCopy) return got;
    }
    while (true) {
      const ssize_t got = copy_file_range(fd_.Get(), nullptr, out, nullptr, count, 0);
      if (got >= 0) {
        offset_ += got;
        atEnd_ = static_cast<std::size_t>(got) < count && offset_ == sizeAtOpen_;
        return static_cast<long>(got);
      }
      if (errno == EINTR) continue;
      // Across file systems, on kernels or files that cannot: read and write.
      if (NoKernelCopy(errno)) return FileWriter::NoKernelCopy;
      if (errno == EIO) ThrowDeviceError(errno, "copy");
      return -1;
    }
  }

 private:
  long ReadChunk() {
    // A short read that ended where the file ended when opened found all
    // there was: the read of nothing that would tell it is spared.
    if (atEnd_) return 0;
    while (true) {
      const ssize_t got = read(fd_.Get(), chunk_.get(), chunkBytes_);
      if (got >= 0) {
        next_ = 0;
        filled_ = static_cast<std::size_t>(got);
        offset_ += got;
        atEnd_ = static_cast<std::size_t>(got) < chunkBytes_ && offset_ == sizeAtOpen_;
        return static_cast<long>(got);
      }
      if (errno == EINTR) continue;
      if (errno == EIO) ThrowDeviceError(errno, "read");
      return -1;
    }
  }

  // Up to count bytes of data copied from where the reader stands, a hole
  // before them passed over (and counted): the copy has holes where the
  // file has them. A hole at the end makes the copy as long as the file
  // stands then. Both files are used at offsets of their own, which leave
  // their positions as they are. NoKernelCopy where the file system tells
  // no holes (the plain copy then goes on from where this stopped).
  long CopySparse(int out, std::size_t count) {
    off_t skipped = 0;
    if (offset_ >= dataEnd_) {
      const off_t data = lseek(fd_.Get(), offset_, SEEK_DATA);
      if (data < 0 && errno == ENXIO) {
        // No data from here on: what is left is a hole to the end.
        const off_t end = lseek(fd_.Get(), 0, SEEK_END);
        if (end < 0) return StopSparse(out);
        atEnd_ = true;
        if (end <= offset_) return 0;
        if (ftruncate(out, end) != 0) return Failed("truncate");
        skipped = end - offset_;
        offset_ = end;
        return static_cast<long>(skipped);
      }
      if (data < 0) return StopSparse(out);
      const off_t hole = lseek(fd_.Get(), data, SEEK_HOLE);
      if (hole < 0) return StopSparse(out);
      skipped = data - offset_;
      offset_ = data;
      dataEnd_ = hole;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(count), dataEnd_ - offset_));
    long got = -1;
    while (true) {
      off_t from = offset_, to = offset_;
      const ssize_t copied = inKernel_ ? copy_file_range(fd_.Get(), &from, out, &to, n, 0) : CopyThrough(out, n);
      if (copied >= 0) {
        got = static_cast<long>(copied);
        break;
      }
      if (errno == EINTR) continue;
      if (inKernel_ && NoKernelCopy(errno)) {
        inKernel_ = false;
        continue;
      }
      return Failed("copy");
    }
    // The file shrank since it was looked at: what is left was all there was.
    if (got == 0) {
      atEnd_ = true;
      if (ftruncate(out, offset_) != 0) return Failed("truncate");
      return static_cast<long>(skipped);
    }
    offset_ += got;
    return static_cast<long>(skipped + got);
  }

  // Data read and written at the offset through the chunk.
  ssize_t CopyThrough(int out, std::size_t count) {
    const ssize_t got = pread(fd_.Get(), chunk_.get(), std::min(count, chunkBytes_), offset_);
    if (got <= 0) return got;
    std::size_t put = 0;
    while (put < static_cast<std::size_t>(got)) {
      const ssize_t n = pwrite(out, chunk_.get() + put, static_cast<std::size_t>(got) - put, offset_ + static_cast<off_t>(put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = ENOSPC;
        return -1;
      }
      put += static_cast<std::size_t>(n);
    }
    return got;
  }

  // No holes to be told: both files stand where this copy stopped.
  long StopSparse(int out) {
    sparse_ = false;
    if (lseek(fd_.Get(), offset_, SEEK_SET) < 0 || lseek(out, offset_, SEEK_SET) < 0) return Failed("seek");
    return FileWriter::NoKernelCopy;
  }

  long Failed(const char* what) {
    if (errno == EIO) ThrowDeviceError(errno, what);
    return -1;
  }

  static bool NoKernelCopy(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF ||
           error == EPERM || error == ETXTBSY || error == EOVERFLOW;
  }

  Fd fd_;
  std::size_t chunkBytes_;
  std::unique_ptr<std::uint8_t[]> chunk_;
  std::size_t next_ = 0, filled_ = 0;
  DosTime stamp_;
  FileIdentity identity_;
  off_t sizeAtOpen_, offset_ = 0;
  bool atEnd_ = false;
  bool sparse_;
  bool inKernel_ = true;  // the kernel copies the data between holes
  off_t dataEnd_ = 0;     // where the data the copy is in ends
  std::string longName_;
};

class HostFileWriter : public FileWriter {
 public:
  // As MakeHostFileWriter.
  HostFileWriter(int fd, WriterPlace place, std::string name, std::string finalName, std::string dosName,
                 bool replacing, bool created, std::shared_ptr<UnflushedPaths> unflushed)
      : fd_(fd),
        place_(std::move(place)),
        name_(std::move(name)),
        finalName_(std::move(finalName)),
        dosName_(std::move(dosName)),
        replacing_(replacing),
        created_(created),
        unflushed_(std::move(unflushed)),
        chunk_(new std::uint8_t[SmallChunkBytes]) {}
  ~HostFileWriter() override {
    if (!fd_.Valid()) return;
    if (!keep_ && StopSignal() != 0 && offset_ >= LargeRemoval) {
      // The program is ending on a signal: the name goes at once and the
      // blocks of a large copy are freed after it has ended.
      Remove();
      HandOverLastReference(fd_.Get());
      fd_.Close();
      return;
    }
    fd_.Close();
    Remove();
  }
  HostFileWriter(const HostFileWriter&) = delete;
  HostFileWriter& operator=(const HostFileWriter&) = delete;

  // Bytes taken; a chunk the medium refused shows as fewer than given.
  long Write(const std::uint8_t* buffer, std::size_t count) override {
    if (!fd_.Valid() || failed_) return -1;
    std::size_t taken = 0;
    while (taken < count) {
      if (held_ == ChunkBytes) {
        const int written = WriteHeld();
        if (written < 0) return -1;
        if (written == 0) return 0;  // full: none of this block is sure to be stored
      }
      // The chunk grows with the file up to its full size.
      if (held_ == chunkBytes_) Grow();
      const std::size_t n = std::min(count - taken, chunkBytes_ - held_);
      std::memcpy(chunk_.get() + held_, buffer + taken, n);
      held_ += n;
      taken += n;
    }
    // A kept file's bytes go out at once, so a full disk shows at the write.
    if (keep_ && held_ > 0) {
      const int written = WriteHeld();
      if (written != 1) return written;
    }
    return static_cast<long>(taken);
  }

  long CopyFrom(FileReader& source, std::size_t count) override {
    auto* reader = dynamic_cast<HostFileReader*>(&source);
    // A kept file's bytes go through Write, where a full disk shows at once.
    if (reader == nullptr || keep_ || held_ > 0) return NoKernelCopy;
    if (!fd_.Valid() || failed_) return -1;
    const long got = reader->CopyTo(fd_.Get(), count);
    if (got == -1) failed_ = true;
    if (got > 0) Stored(static_cast<std::size_t>(got));
    return got;
  }

  // What reaches the file stays there, whatever fails afterwards.
  void Keep() { keep_ = true; }

  // A copy written aside takes the name at Commit; a file written in place
  // has its name already.
  bool SetLongName(const std::string& name) override {
    if (finalName_.empty() || !IsHostName(name)) return false;
    longName_ = name;
    return true;
  }

  bool Commit(const DosTime& stamp) override {
    if (!fd_.Valid()) return false;
    const bool stored = !failed_ && WriteHeld() == 1;
    const std::array<timespec, 2> times = TimesOf(stamp, *place_.times);
    const bool stamped = stored && futimens(fd_.Get(), times.data()) == 0;
    // A copy takes its name only once all of it is written, so that a kill
    // never leaves part of it under that name; the drive's Flush makes it
    // durable with the others in one pass, as cp followed by sync would.
    // A file of no name is named through its descriptor, closed once it is
    // named (Rename closes it before it takes an older file's place).
    Fd unnamed;
    bool closed = true;
    if (name_.empty() && stamped && !finalName_.empty()) {
      unnamed = std::move(fd_);
    } else {
      closed = fd_.Close() == 0;
    }
    if (!stamped || !closed) {
      Remove();
      return false;
    }
    if (finalName_.empty()) {
      if (LeftToTheKernel()) return true;
      unflushed_->File(Join(place_.relative, name_));
      if (created_) unflushed_->directories.insert(place_.relative);
      return true;
    }
    // A copy given the source's own name replaces an older file of that
    // name, as a copy replaces one of its DOS name, but never another host
    // file: the entry its DOS name named (another file with the same alias)
    // stays, and so do the source, a read-only file and a file written in
    // this command (the only copy of a file moved here, perhaps). A new file
    // whose own name is thus taken keeps its DOS name as its host name.
    // Either way the DOS name names the copy for the rest of the command.
    HostFolder* folder = place_.folders->Current(place_.key, place_.directory->Get());
    // A copy without a name of its own over a file its DOS name merely
    // aliases (MEETIN~1.TXT over "Meeting notes.txt") is another file: it
    // takes that DOS name as its host name beside it.
    if (longName_.empty() && replacing_ && UpperAscii(finalName_) != dosName_) longName_ = dosName_;
    const bool ownName = !longName_.empty() && longName_ != finalName_;
    const bool dosNameFits = IsShortName(finalName_);
    if (!ownName && !dosNameFits) {
      Remove();
      return false;
    }
    std::string hostName = ownName ? longName_ : finalName_;
    bool renamed = Rename(hostName, replacing_ && !ownName, unnamed);
    if (!renamed && ownName && errno == EEXIST && MayReplace(hostName)) {
      renamed = Rename(hostName, true, unnamed);
    }
    if (!renamed && ownName && errno == EEXIST && !replacing_ && dosNameFits) {
      hostName = finalName_;
      renamed = Rename(hostName, false, unnamed);
    }
    // A failure to store it, told by the close, takes the new name away.
    if (renamed && unnamed.Valid() && unnamed.Close() != 0) {
      const int error = errno;
      unlinkat(place_.directory->Get(), hostName.c_str(), 0);
      HostFolders::Touched(folder);
      errno = error;
      renamed = false;
    }
    if (!renamed) {
      const int error = errno;
      Remove();
      if (IsDeviceFailure(error)) ThrowDeviceError(error, "rename");
      return false;
    }
    if (ownName) {
      place_.folders->Bind(place_.key, folder, dosName_, hostName);
    } else {
      place_.folders->Added(place_.key, place_.directory->Get(), folder, hostName, false);
    }
    place_.folders->Wrote(place_.key, hostName);
    unflushed_->File(Join(place_.relative, hostName));
    unflushed_->directories.insert(place_.relative);
    return true;
  }

 private:
  // Whether an entry of the directory is an older file the copy may take
  // the place of; errno EEXIST when not.
  bool MayReplace(const std::string& name) const {
    const int directory = place_.directory->Get();
    struct stat st{};
    const bool older = fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                       (st.st_mode & 0222) != 0 && faccessat(directory, name.c_str(), W_OK, AT_EACCESS) == 0 &&
                       IdentityOf(st) != place_.sparing && !place_.folders->written.count({st.st_dev, st.st_ino}) &&
                       !place_.folders->WroteIt(place_.key, name);
    errno = EEXIST;
    return older;
  }

  // Gives the file its final name. A new file never replaces an entry that
  // came meanwhile; an existing one is replaced in one step. A file of no
  // name (unnamed, its descriptor) replacing one is named aside first.
  bool Rename(const std::string& finalName, bool replacing, Fd& unnamed) {
    const int directory = place_.directory->Get();
    if (name_.empty()) {
      if (!replacing) return LinkUnnamed(unnamed.Get(), directory, finalName, &place_.temporaries->linking);
      std::optional<std::string> aside = LinkAside(unnamed.Get(), directory, *place_.temporaries);
      if (!aside) return false;
      name_ = std::move(*aside);
      // Closed, and so known stored, before the older file goes.
      if (unnamed.Close() != 0) return false;
    }
    if (replacing) return renameat(directory, name_.c_str(), directory, finalName.c_str()) == 0;
    if (renameat2(directory, name_.c_str(), directory, finalName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that flag: a hard link refuses an entry there too.
    if (linkat(directory, name_.c_str(), directory, finalName.c_str(), 0) == 0) {
      unlinkat(directory, name_.c_str(), 0);
      return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return false;
    // Nor hard links: looked at first, then renamed.
    struct stat st{};
    if (fstatat(directory, finalName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
      errno = EEXIST;
      return false;
    }
    return renameat(directory, name_.c_str(), directory, finalName.c_str()) == 0;
  }

  void Grow() {
    const std::size_t bytes = std::min(ChunkBytes, chunkBytes_ * 2);
    std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[bytes]);
    std::memcpy(grown.get(), chunk_.get(), held_);
    chunk_ = std::move(grown);
    chunkBytes_ = bytes;
  }

  // Writes what is held: 1 when all of it was stored, 0 when the medium is
  // full, -1 on another failure.
  int WriteHeld() {
    std::size_t stored = 0;
    while (stored < held_) {
      const ssize_t put = write(fd_.Get(), chunk_.get() + stored, held_ - stored);
      if (put > 0) {
        stored += static_cast<std::size_t>(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      const int error = errno;
      failed_ = true;
      // A kept file holds whole writes: a log's last line goes whole or not
      // at all.
      if (keep_ && stored > 0 && ftruncate(fd_.Get(), offset_) != 0) return -1;
      errno = error;
      if (put == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return 0;
      if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "write");
      return -1;
    }
    Stored(held_);
    held_ = 0;
    return 1;
  }

  // Bytes that reached the file after the offset.
  void Stored(std::size_t bytes) {
    // A large copy's data set going to the disk as it comes, so that the
    // flush has little left to wait for; a small one waits for the flush,
    // which stores many together.
    if (!finalName_.empty() && bytes > 0 && (offset_ > 0 || bytes >= ChunkBytes)) {
      sync_file_range(fd_.Get(), offset_, static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
    }
    offset_ += static_cast<off_t>(bytes);
  }

  // A kept file (a log) closed as the program ends on a signal is not
  // stored by the drive's Flush: its lines are in the kernel already, and
  // the end must not wait for the disk behind everything else written.
  bool LeftToTheKernel() const { return keep_ && StopSignal() != 0; }

  void Remove() {
    if (keep_) {
      if (!LeftToTheKernel()) unflushed_->File(Join(place_.relative, name_));
      return;
    }
    if (name_.empty()) return;  // a file of no name goes with its last descriptor
    const int directory = place_.directory->Get();
    HostFolder* folder = place_.folders->Current(place_.key, directory);
    const bool removed = unlinkat(directory, name_.c_str(), 0) == 0;
    if (finalName_.empty()) {
      unflushed_->directories.insert(place_.relative);
      if (removed) place_.folders->Removed(place_.key, folder, name_);
    } else {
      HostFolders::Touched(folder);
    }
  }

  Fd fd_;
  WriterPlace place_;
  std::string name_, finalName_, dosName_, longName_;
  bool replacing_, created_;
  std::shared_ptr<UnflushedPaths> unflushed_;
  std::size_t chunkBytes_ = SmallChunkBytes;
  std::unique_ptr<std::uint8_t[]> chunk_;
  std::size_t held_ = 0;
  off_t offset_ = 0;
  bool failed_ = false;
  bool keep_ = false;
};

}  // namespace

std::unique_ptr<FileReader> MakeHostFileReader(int fd, const struct stat& st, DosTime stamp, std::string longName) {
  return std::make_unique<HostFileReader>(fd, st, stamp, std::move(longName));
}

std::unique_ptr<FileWriter> MakeHostFileWriter(int fd, WriterPlace place, std::string name, std::string finalName,
                                               std::string dosName, bool replacing, bool created,
                                               std::shared_ptr<UnflushedPaths> unflushed) {
  return std::make_unique<HostFileWriter>(fd, std::move(place), std::move(name), std::move(finalName),
                                          std::move(dosName), replacing, created, std::move(unflushed));
}

void KeepWritten(FileWriter& writer) { static_cast<HostFileWriter&>(writer).Keep(); }
