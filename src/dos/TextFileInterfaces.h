#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "drive/Drive.h"

// A text file read line by line (substitution list, viewed file).
class TextFileReader {
 public:
  virtual ~TextFileReader() = default;
  // The next line without its line end; false at the end of the file.
  virtual bool ReadLine(std::string& line) = 0;
  // The next byte; false at the end of the file (View File reads bytes).
  virtual bool ReadByte(char& byte) = 0;
};

// A text file or printer written line by line (error log, print-outs).
class TextFileWriter {
 public:
  virtual ~TextFileWriter() = default;
  // Writes the text as it is (the caller adds CR LF where it wants them).
  virtual void Write(std::string_view text) = 0;
  // Flushes and closes; also done by the destructor.
  virtual void Close() = 0;
  // The stored file being written; nullopt for a printer.
  virtual std::optional<FileIdentity> Identity() const { return std::nullopt; }
};
