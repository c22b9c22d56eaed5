#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

#include "drive/Fd.h"

// Stores what a drive writes while it goes on writing: a thread of its own
// syncs the file system holding a directory every little while, so that a
// long run's flush has little left to wait for when it comes. The flush
// stops it and reports its first failure.
class WriteBehind {
 public:
  // directoryFd: a directory on the file system (any descriptor of it,
  // not taken over). Where the directory cannot be opened or no thread
  // started, nothing is synced and nothing fails: the flush stores it all.
  explicit WriteBehind(int directoryFd);
  // Stops it, waiting for a sync under way.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Stops it as the destructor does; the errno of its first failed sync,
  // or 0.
  int Stop();
  // The syncs run so far, failed ones included.
  int Syncs();

 private:
  void Run();

  Fd fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  int error_ = 0;
  int syncs_ = 0;
  std::thread thread_;
};
