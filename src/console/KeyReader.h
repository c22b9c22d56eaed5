#pragma once
#include <string>

#include "console/Console.h"
#include "console/KeyCode.h"

// Waits for one key press and returns its KeyCode; shows nothing. The
// diskette keys go to the console's action while it acts on them.
KeyCode ReadKeyCode(Console& console);

// While it lives, the diskette keys are used as given; waiting ones are
// acted on at the next read of a key where the console acts on them.
class DisketteKeyScope {
 public:
  DisketteKeyScope(Console& console, Console::DisketteKeys use);
  ~DisketteKeyScope();
  DisketteKeyScope(const DisketteKeyScope&) = delete;
  DisketteKeyScope& operator=(const DisketteKeyScope&) = delete;

 private:
  Console& console_;
  Console::DisketteKeys previous_;
};

// Forgets every key typed so far, the diskette keys held back included: for
// a question that a key typed ahead must not answer, and at the end of work
// whose keys must not act after it.
void DropTypedKeys(Console& console);

// The standard short beep (the bell).
void Beep(Console& console);

// The character a key delivers; an extended key delivers 0.
char KeyCharacter(KeyCode key);

// A tone of hz for ticks clock ticks.
void PlayTone(Console& console, int hz, int ticks);
