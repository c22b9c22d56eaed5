#pragma once

struct ProgramState;
struct TransferRun;

// A backup onto diskettes that stopped part-way (a stop, Q at a prompt, a
// kill, a power cut) goes on where it stopped when the same run is made
// again onto the same set. The stopped run is known by the catalogue beside
// the log, which says it did not finish and names its set, and by the
// diskette in the drive, which carries a catalogue of that set (by hand:
// or none at all, a diskette the kill left before its catalogue). Where the
// copy at home cannot be trusted the diskettes are read instead: their
// catalogues, each written only after its diskette was read back, are all
// that is trusted.
//
// Asked before the first file: Y puts the diskette the run stopped on in the
// drive (a set of images moves itself there; by hand it is asked for), takes
// off it every copy of the run's files it does not list verified, and passes
// over every file the set holds verified (the same path, size, time and
// SHA-256), a Move deleting its source; the catalogue goes on from there.
// True then. N, or nothing to continue: the run starts afresh, the diskette
// in the drive losing the catalogue an earlier run left on it (it would tell
// of files this run replaces), and the copy at home telling of this run from
// the start.
bool TakeUpStoppedBackup(ProgramState& state, TransferRun& run);

// A fresh diskette of the run: before anything is written there, an empty
// catalogue takes the place of one an earlier run left on it, or of none.
void ForgetOldCatalogue(ProgramState& state, const TransferRun& run);
