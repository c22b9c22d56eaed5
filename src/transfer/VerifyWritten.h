#pragma once
#include <cstddef>
#include <functional>
#include <vector>

struct ProgramState;
struct TransferRun;

// Reads back from the medium every file the run wrote onto the one in the
// target drive since the last read-back (the drive flushed first), and
// compares each with the sum taken as its source was read. One that matches
// is verified in the catalogue, and a Move's source is deleted only then;
// one that does not, or cannot be read, is logged "Verify failed", removed
// from the medium and from the catalogue, and its source stays. The table
// rows of those to be written again, in table order. stopAsked is asked
// between reads (Esc); when it says stop, the rest is left as it is and
// nothing is returned for it.
std::vector<std::size_t> VerifyWritten(ProgramState& state, TransferRun& run, const std::function<bool()>& stopAsked);
