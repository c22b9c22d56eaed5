#pragma once
#include <stdexcept>
#include <string>

// A device-level failure, carrying the run-time error number the error trap
// knows: 24 device timeout, 25 write fault, 27 out of paper, 53 file not
// found, 57 other device failure, 61 disk full, 68 unit unavailable,
// 70 write-locked, 71 not ready, 72 unrecognised media, 75 path/file access,
// 76 path not found.
class DeviceError : public std::runtime_error {
 public:
  explicit DeviceError(int number, const std::string& detail = {})
      : std::runtime_error("device error " + std::to_string(number) +
                           (detail.empty() ? "" : ": " + detail)),
        number(number) {}
  int number;
};
