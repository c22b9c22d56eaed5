#pragma once

struct ProgramState;

// Menu item 7: shows a text file page by page in a framed window.
void ViewFile(ProgramState& state);
