#pragma once

struct ProgramState;

// Lets the user flag source directories of CurrentDrive into SourcePathList,
// or abandons the command.
void PickSourceDirectories(ProgramState& state);
