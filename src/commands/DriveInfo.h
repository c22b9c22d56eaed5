#pragma once

struct ProgramState;

// Menu item 8: shows the type and the cluster and byte figures of one drive.
void DriveInfo(ProgramState& state);
