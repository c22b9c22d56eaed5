#pragma once

class SetRestore;
struct ProgramState;
struct TransferRun;

// A branch taken off a set of diskettes: the set's next diskette in the
// source drive (a set of images moves itself on; one changed by hand is
// asked for), its catalogue read into restore, its tree read and its branch
// searched afresh into the FileTable. False when the set has ended: no further image, Q or Esc at
// the question, or a tree that cannot be read. A diskette put in by hand
// whose catalogue says it is not the next of the set is asked for again.
bool NextSourceDiskette(ProgramState& state, TransferRun& run, SetRestore& restore);
