#pragma once
#include "console/KeyCode.h"

struct ProgramState;

// F12 puts the next diskette of a set of images in its drive, Shift-F12 the
// one before (never below 1), and the status line says so for two seconds;
// with several such drives the drive-letter prompt asks which. Drives whose
// medium only the user can change are told of; with no diskette drive at
// all the key beeps. The screen is left as it was.
void ChangeDisketteByKey(ProgramState& state, KeyCode key);

// While it lives, the keys do this wherever the program reads a key.
class DisketteKeysInstalled {
 public:
  explicit DisketteKeysInstalled(ProgramState& state);
  ~DisketteKeysInstalled();
  DisketteKeysInstalled(const DisketteKeysInstalled&) = delete;
  DisketteKeysInstalled& operator=(const DisketteKeysInstalled&) = delete;

 private:
  ProgramState& state_;
};
