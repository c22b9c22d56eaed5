/*
 * Looks at an entry with one statx call, which brings its status, immutable flag and mount number
 * together, and decides from them whether it may be written. MayWrite spares the host's access
 * check where ownership, mode bits, flag and mount settle the matter; whatever stays unknown goes
 * to faccessat.
 */
#include "host/HostAccess.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

bool LookAtEntry(int directoryFd, const std::string& name, EntryLook& look) {
  struct statx x{};
  if (statx(directoryFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
            STATX_BASIC_STATS | STATX_MNT_ID, &x) != 0) {
    // A kernel without statx: the plain status, with nothing beside it.
    if (errno != ENOSYS) return false;
    // Both known flags stay false here, which sends MayWrite to the host's check.
    look = {};
    return fstatat(directoryFd, name.c_str(), &look.st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  struct stat& st = look.st;
  st = {};
  st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
  st.st_ino = x.stx_ino;
  st.st_mode = x.stx_mode;
  st.st_nlink = x.stx_nlink;
  st.st_uid = x.stx_uid;
  st.st_gid = x.stx_gid;
  st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
  st.st_size = static_cast<off_t>(x.stx_size);
  st.st_blksize = x.stx_blksize;
  st.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
  st.st_atim = {x.stx_atime.tv_sec, x.stx_atime.tv_nsec};
  st.st_mtim = {x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec};
  st.st_ctim = {x.stx_ctime.tv_sec, x.stx_ctime.tv_nsec};
  look.immutableKnown = (x.stx_attributes_mask & STATX_ATTR_IMMUTABLE) != 0;
  look.immutable = (x.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
  look.mountKnown = (x.stx_mask & STATX_MNT_ID) != 0;
  look.mount = x.stx_mnt_id;
  return true;
}

bool WriteAccess::MayWrite(int directoryFd, const std::string& name, const EntryLook& look) {
  const struct stat& st = look.st;
  if (st.st_uid == user_ && (st.st_mode & S_IWUSR) && look.immutableKnown && !look.immutable && look.mountKnown) {
    auto mount = readOnlyMounts_.find(look.mount);
    if (mount == readOnlyMounts_.end()) {
      struct statvfs fs{};
      // A failed fstatvfs is not noted: this file is asked of the host, and the next one on the
      // mount tries again.
      if (fstatvfs(directoryFd, &fs) == 0) mount = readOnlyMounts_.emplace(look.mount, (fs.f_flag & ST_RDONLY) != 0).first;
    }
    // A read-only mount is not refused here; the host's check below gives the answer.
    if (mount != readOnlyMounts_.end() && !mount->second) return true;
  }
  return faccessat(directoryFd, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}
