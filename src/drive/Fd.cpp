/*
 * A descriptor moved out or closed leaves -1 behind, so no later call closes it again.
 */
#include "drive/Fd.h"

#include <unistd.h>

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int Fd::Close() { return fd_ < 0 ? 0 : ::close(std::exchange(fd_, -1)); }
