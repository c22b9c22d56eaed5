#pragma once

struct ProgramState;

// Menu item 9: shows the volume label of one drive, or that it has none.
void VolumeId(ProgramState& state);
