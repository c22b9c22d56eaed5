// The file services over host folders: sizes past 4 GiB, and copies from
// host to host in the kernel or through the buffer, holes kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "drive/DeviceError.h"
#include "drive/DirEntry.h"
#include "dos/FileServices.h"
#include "host/HostDrive.h"
#include "support/HostMount.h"
#include "support/RefusedCalls.h"
#include "support/TempTree.h"

namespace {

std::map<std::string, DirRecord> ByName(const std::vector<DirRecord>& records) {
  std::map<std::string, DirRecord> byName;
  for (const DirRecord& r : records) byName[r.name] = r;
  return byName;
}

}  // namespace

TEST(HostCopyTest, SizesAndSpaceKeepTheirSixtyFourBits) {
  TempTree tree;
  const struct {
    const char* name;
    std::uint64_t size;
  } files[] = {{"BIG.DAT", 3000000000}, {"PAST4GIB.DAT", 5368709121}};
  for (const auto& f : files) {
    tree.File(f.name);
    std::filesystem::resize_file(tree.Path(f.name), f.size);  // sparse: nothing is written
  }
  DriveTable drives;
  HostDrive& drive = MountHost(drives, 'C', tree.Root());
  Dos dos(drives);
  const std::map<std::string, DirRecord> listed = ByName(*drive.ListDirectory({}));
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(listed.at(f.name).size, f.size);
    EXPECT_EQ(drive.ListEntry({}, f.name)->at(0).size, f.size);
    DirEntry entry;
    ASSERT_EQ(dos.FindFirstEntry(entry, std::string("C:\\") + f.name + '\0', 0), FileResult::Done);
    EXPECT_EQ(entry.Size, static_cast<std::int64_t>(f.size));
  }

  // The host disk's bytes, not the products of the capped clusters.
  const std::filesystem::space_info host = std::filesystem::space(tree.Root());
  const SpaceFigures space = drive.Space();
  EXPECT_EQ(space.totalBytes, host.capacity - host.free + host.available);
  EXPECT_NEAR(static_cast<double>(space.freeBytes), static_cast<double>(host.available), 2e9);  // others write meanwhile
  EXPECT_NEAR(static_cast<double>(dos.FreeBytes("C")), static_cast<double>(space.freeBytes), 2e9);
  if (host.available > 4'000'000'000ULL) {
    EXPECT_GT(dos.FreeBytes("C"), std::int64_t{1} << 31);
  }
}

// Host to host the kernel copies the bytes, in chunks with the progress
// called after each, and where it cannot (another file system, an old
// kernel) the copy goes through the buffer as before: either way every byte
// arrives, a sparse file's holes read back as the zeros they stand for, and
// an empty file stays empty.
TEST(HostCopyTest, HostToHostCopiesInTheKernelOrThroughTheBufferAlike) {
  const std::size_t large = (40 << 20) + 12345;
  const struct {
    const char* what;
    std::vector<std::pair<long, int>> refused;
    bool inKernel;  // in chunks of 64 KiB or more, not the buffer's 2048 bytes
  } cases[] = {
      {"in the kernel", {}, true},
      {"another file system", {{SYS_copy_file_range, EXDEV}}, false},
      {"a kernel without it", {{SYS_copy_file_range, ENOSYS}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree from, to;
    std::string big(large, '\0');
    for (std::size_t i = 0; i < large; i += 4093) big[i] = static_cast<char>('a' + i % 23);
    from.File("big.dat", big);
    from.File("small.txt", "a few bytes");
    from.File("empty.txt", "");
    {
      // 1 MiB of data behind a hole of 8 MiB.
      std::ofstream sparse(from.Path("sparse.dat"), std::ios::binary);
      sparse.seekp(8 << 20);
      sparse << std::string(1 << 20, 's');
    }
    const int result = WithCallsRefused(c.refused, [&] {
      DriveTable drives;
      MountHost(drives, 'C', from.Root());
      MountHost(drives, 'D', to.Root());
      Dos dos(drives);
      std::vector<std::uint64_t> calls;
      const auto note = [&](std::uint64_t copied) {
        calls.push_back(copied);
        return true;
      };
      for (const char* name : {"BIG.DAT", "SMALL.TXT", "EMPTY.TXT", "SPARSE.DAT"}) {
        calls.clear();
        if (dos.CopyFile(std::string("C:\\") + name + '\0', std::string("D:\\") + name + '\0', note) != FileResult::Done) return 1;
        // Often enough for the figure and Esc: at least every 16 MiB.
        if (std::string(name) == "BIG.DAT" &&
            (calls.size() < large / (16 << 20) || calls.back() != large || !std::is_sorted(calls.begin(), calls.end())))
          return 2;
        if (std::string(name) == "BIG.DAT" && (calls.size() <= large / (64 << 10)) != c.inKernel) return 3;
      }
      dos.FlushDrive("D");
      return 0;
    });
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(to.Read("big.dat") == big);
    EXPECT_EQ(to.Read("small.txt"), "a few bytes");
    EXPECT_EQ(to.Read("empty.txt"), "");
    EXPECT_TRUE(to.Read("sparse.dat") == std::string(8 << 20, '\0') + std::string(1 << 20, 's'));
  }
}

namespace {

// Bytes the file system holds for a file.
std::uint64_t Allocated(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : ~0ull;
}

// Whether two files hold the same bytes, read a piece at a time.
bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::string p(1 << 20, '\0'), q(1 << 20, '\0');
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || p.compare(0, static_cast<std::size_t>(x.gcount()), q, 0,
                                              static_cast<std::size_t>(y.gcount())) != 0)
      return false;
  }
  return !x && !y;
}

}  // namespace

TEST(HostCopyTest, HolesOfAHostFileStayHolesInItsCopy) {
  constexpr off_t MiB = 1 << 20;
  // Data (offset, length) in a file of the size; the rest is holes.
  const struct Layout {
    const char* what;
    off_t size;
    std::vector<std::pair<off_t, off_t>> data;
  } layouts[] = {
      {"data behind a hole", 9 * MiB, {{8 * MiB, MiB}}},
      {"a hole at the end", 20 * MiB, {{0, MiB}}},
      {"data and holes by turns", 40 * MiB, {{0, 64 << 10}, {5 * MiB, 3 * MiB}, {30 * MiB, 4096}}},
      {"a hole of 1 GiB and nothing else", 1024 * MiB, {}},
  };
  const struct {
    const char* what;
    std::vector<std::pair<long, int>> refused;
  } ways[] = {
      {"in the kernel", {}},
      {"another file system", {{SYS_copy_file_range, EXDEV}}},
      {"a kernel without it", {{SYS_copy_file_range, ENOSYS}}},
  };
  TempTree from;
  for (std::size_t i = 0; i < std::size(layouts); ++i) {
    const std::string path = from.Path("sparse" + std::to_string(i) + ".dat");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, layouts[i].size), 0);
    for (const auto& [at, length] : layouts[i].data) {
      const std::string bytes(static_cast<std::size_t>(length), static_cast<char>('a' + i));
      ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    }
    close(fd);
  }
  if (Allocated(from.Path("sparse1.dat")) >= static_cast<std::uint64_t>(20 * MiB)) {
    GTEST_SKIP() << "this file system keeps no holes";
  }
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    {
      // A hole, then the data, and more coming while it is copied.
      const int fd = open(from.Path("growing.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      const std::string bytes(MiB, 'g');
      ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 8 * MiB), static_cast<ssize_t>(bytes.size()));
      close(fd);
    }
    TempTree to;
    const int result = WithCallsRefused(way.refused, [&] {
      DriveTable drives;
      MountHost(drives, 'C', from.Root());
      MountHost(drives, 'D', to.Root());
      Dos dos(drives);
      for (std::size_t i = 0; i < std::size(layouts); ++i) {
        const std::string name = "SPARSE" + std::to_string(i) + ".DAT";
        std::vector<std::uint64_t> calls;
        const auto note = [&](std::uint64_t copied) {
          calls.push_back(copied);
          return true;
        };
        if (dos.CopyFile("C:\\" + name + '\0', "D:\\" + name + '\0', note) != FileResult::Done) return 1;
        // The figure reaches the whole size, only ever growing.
        if (calls.empty() || calls.back() != static_cast<std::uint64_t>(layouts[i].size) ||
            !std::is_sorted(calls.begin(), calls.end()))
          return 2;
      }
      // Given up at its first figure: nothing of it is left.
      if (dos.CopyFile(std::string("C:\\SPARSE2.DAT") + '\0', std::string("D:\\GIVENUP.DAT") + '\0',
                       [](std::uint64_t) { return false; }) != FileResult::Failed) return 3;
      // Grown while it is copied: all of it, as a reader reads it.
      bool grown = false;
      const auto grow = [&](std::uint64_t) {
        if (!grown) std::ofstream(from.Path("growing.dat"), std::ios::app) << std::string(4096, 'z');
        grown = true;
        return true;
      };
      return dos.CopyFile(std::string("C:\\GROWING.DAT") + '\0', std::string("D:\\GROWING.DAT") + '\0', grow) == FileResult::Done ? 0 : 4;
    });
    ASSERT_EQ(result, 0);
    EXPECT_FALSE(to.Exists("GIVENUP.DAT"));
    EXPECT_TRUE(SameBytes(to.Path("growing.dat"), from.Path("growing.dat")));
    EXPECT_EQ(std::filesystem::file_size(to.Path("growing.dat")), static_cast<std::uintmax_t>(9 * MiB + 4096));
    for (std::size_t i = 0; i < std::size(layouts); ++i) {
      SCOPED_TRACE(layouts[i].what);
      const std::string name = "sparse" + std::to_string(i) + ".dat";
      ASSERT_EQ(std::filesystem::file_size(to.Path(name)), static_cast<std::uintmax_t>(layouts[i].size));
      EXPECT_TRUE(SameBytes(to.Path(name), from.Path(name)));
      // As many blocks as the source holds, give or take a block or two.
      EXPECT_LE(Allocated(to.Path(name)), Allocated(from.Path(name)) + 8192);
    }
  }
}
