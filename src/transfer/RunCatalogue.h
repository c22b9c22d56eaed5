#pragma once
#include <cstdint>
#include <string>

#include "transfer/Catalogue.h"

class Dos;
struct ProgramState;
struct TransferRun;

// A catalogue's start: this program, a set number no other run shares, the
// run's date and time.
void BeginCatalogue(TransferRun& run, const DosTime& now);

// The room the catalogue takes on the diskette in the drive (in whole
// clusters) once it holds a further row of up to rowBytes.
std::uint64_t CatalogueRoom(const TransferRun& run, std::size_t rowBytes, std::uint64_t clusterBytes);

// A bound on the row of a file whose source path is that long: its own
// name and folders may take more bytes than their DOS names.
std::size_t RowBytesBound(std::size_t sourcePathLength);

// Writes the catalogue as it stands into the root of the diskette in the
// target drive, as this diskette's, and a copy beside the error log. False
// when the diskette did not take it (the copy beside the log is best effort).
// Beside the log alone where not onDiskette.
bool WriteCatalogue(ProgramState& state, TransferRun& run, CatalogueState how, bool onDiskette = true);
