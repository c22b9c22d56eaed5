#pragma once

struct ProgramState;
struct TransferRun;

// Copies (or moves) every file of the FileTable into TargetPath, filling a
// diskette first-fit in table order and asking for the next one when
// nothing more fits. Failures of single files go to the error log; the log
// is closed on every way out. A full fixed disk, a fixed disk's target
// directory that takes no further entry, or Q at the diskette prompt
// abandons the command. The target is flushed to its medium before a Move
// deletes a source, before every diskette prompt and at every end.
void TransferFiles(ProgramState& state, TransferRun& run);
