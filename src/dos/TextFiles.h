#pragma once
#include <memory>
#include <optional>

#include "dos/TextFileInterfaces.h"

// A text file read through a drive's reader, in blocks. Lines end at LF
// (a CR before it dropped); a Ctrl-Z ends the text as DOS text files do. A
// failed read raises 57.
std::unique_ptr<TextFileReader> MakeTextReader(std::unique_ptr<FileReader> reader);

// A text file written through a drive's writer; Close (or the destructor)
// stamps it with the present time and keeps it. A full disk raises 61, any
// other failed write 57. identity: the stored file the writer writes.
std::unique_ptr<TextFileWriter> MakeTextWriter(std::unique_ptr<FileWriter> writer,
                                               std::optional<FileIdentity> identity = std::nullopt);
