#pragma once
#include "console/Console.h"

// Waits for Y, y, N or n; returns 89 for yes and 78 for no. Other keys are
// ignored without echo or sound.
int AskYesNo(Console& console);

// A chirp stepping by 1 Hz from one frequency to the other, both included.
void SweepTone(Console& console, int fromHz, int toHz);
