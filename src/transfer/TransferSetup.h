#pragma once

struct ProgramState;

// Menu items 1 and 2: the same dialogue, then the transfer; Move deletes
// each source once its copy is whole on the target.
void Copy(ProgramState& state);
void Move(ProgramState& state);
