#include "host/WriteBehind.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// Often enough that little is left for the flush, seldom enough that the
// syncs cost the writer next to nothing.
constexpr std::chrono::milliseconds SyncEvery{50};

}  // namespace

WriteBehind::WriteBehind(int directoryFd)
    : fd_(openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!fd_.Valid()) return;
  // Signals stay the program's: the thread takes none of them.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: the flush does all the storing, as without one.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WriteBehind::~WriteBehind() {
  Stop();
}

int WriteBehind::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  return error_;
}

int WriteBehind::Syncs() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return syncs_;
}

void WriteBehind::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, SyncEvery, [this] { return stopping_; })) {
    lock.unlock();
    // EINVAL: a kind of file system that keeps nothing to sync.
    const int error = syncfs(fd_.Get()) == 0 || errno == EINVAL ? 0 : errno;
    lock.lock();
    ++syncs_;
    if (error_ == 0) error_ = error;
  }
}
