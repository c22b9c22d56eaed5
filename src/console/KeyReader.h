#pragma once
#include <string>

#include "console/Console.h"
#include "console/KeyCode.h"

// Waits for one key press and returns its KeyCode; shows nothing.
KeyCode ReadKeyCode(Console& console);

// The standard short beep (the bell).
void Beep(Console& console);

// A key as the characters it delivers: one character, or for a key without a
// character, character 0 followed by the scan code.
std::string KeyCharacters(KeyCode key);

// The character a key delivers; an extended key delivers 0.
char KeyCharacter(KeyCode key);

// A tone of hz for ticks clock ticks.
void PlayTone(Console& console, int hz, int ticks);
