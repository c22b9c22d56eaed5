/*
 * Puts line and byte access on top of a drive's raw block reader and writer, and turns their
 * result codes into DeviceError. Reading goes through one buffer that ReadLine and ReadByte share,
 * so the two continue from the same position. Writing is unbuffered here: each Write goes straight
 * to the drive's writer, and Close commits the file.
 */
#include "dos/TextFiles.h"

#include <array>
#include <cstdint>

#include "drive/DeviceError.h"
#include "drive/DosTime.h"

namespace {

constexpr char EndOfText = 26;

class DriveTextReader : public TextFileReader {
 public:
  explicit DriveTextReader(std::unique_ptr<FileReader> reader) : reader_(std::move(reader)) {}

  bool ReadByte(char& byte) override {
    if (next_ == filled_ && !Fill()) return false;
    byte = static_cast<char>(buffer_[next_++]);
    return true;
  }

  bool ReadLine(std::string& line) override {
    line.clear();
    if (ended_) return false;
    // Tells an empty line from the end of the text: a lone LF gives true with an empty line, while
    // no byte at all, or a Ctrl-Z first, gives false.
    bool any = false;
    char c;
    while (ReadByte(c)) {
      if (c == EndOfText) {
        // Later ReadLine calls stop at once, even with bytes left in the buffer; ReadByte does not
        // look at this flag.
        ended_ = true;
        break;
      }
      any = true;
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
  }

 private:
  bool Fill() {
    const long got = reader_->Read(buffer_.data(), buffer_.size());
    // Thrown before the positions change, so the buffer still counts as used up.
    if (got < 0) throw DeviceError(DosError::DeviceIoError, "read");
    next_ = 0;
    filled_ = static_cast<std::size_t>(got);
    return got > 0;
  }

  std::unique_ptr<FileReader> reader_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t next_ = 0, filled_ = 0;
  bool ended_ = false;
};

class DriveTextWriter : public TextFileWriter {
 public:
  DriveTextWriter(std::unique_ptr<FileWriter> writer, std::optional<FileIdentity> identity)
      : writer_(std::move(writer)), identity_(std::move(identity)) {}
  ~DriveTextWriter() override {
    try {
      Close();
    } catch (const DeviceError&) {
      // Nothing can be told from a destructor; the file is as far as it got.
    }
  }
  DriveTextWriter(const DriveTextWriter&) = delete;
  DriveTextWriter& operator=(const DriveTextWriter&) = delete;

  void Write(std::string_view text) override {
    if (!writer_) throw DeviceError(DosError::DeviceIoError, "write after close");
    const long stored = writer_->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (stored < 0) throw DeviceError(DosError::DeviceIoError, "write");
    if (static_cast<std::size_t>(stored) < text.size()) throw DeviceError(DosError::DiskFull, "disk full");
  }

  void Close() override {
    if (!writer_) return;
    // Taking the writer out first leaves writer_ null even when Commit fails, so a second Close,
    // or the destructor after a failed one, does nothing.
    std::unique_ptr<FileWriter> writer = std::move(writer_);
    if (!writer->Commit(DosNow())) throw DeviceError(DosError::DeviceIoError, "close");
  }

  std::optional<FileIdentity> Identity() const override { return identity_; }

 private:
  std::unique_ptr<FileWriter> writer_;
  std::optional<FileIdentity> identity_;
};

}  // namespace

std::unique_ptr<TextFileReader> MakeTextReader(std::unique_ptr<FileReader> reader) {
  return std::make_unique<DriveTextReader>(std::move(reader));
}

std::unique_ptr<TextFileWriter> MakeTextWriter(std::unique_ptr<FileWriter> writer,
                                               std::optional<FileIdentity> identity) {
  return std::make_unique<DriveTextWriter>(std::move(writer), std::move(identity));
}
