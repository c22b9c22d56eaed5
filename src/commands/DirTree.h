#pragma once

struct ProgramState;

// Menu item 4: shows every directory of one drive and how many there are.
void DirTree(ProgramState& state);
