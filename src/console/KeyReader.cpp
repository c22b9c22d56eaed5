#include "console/KeyReader.h"

KeyCode ReadKeyCode(Console& console) { return console.device.ReadKey(console.screen); }

// Sounds go with what is on the screen at that moment.
void Beep(Console& console) {
  console.device.Present(console.screen);
  console.device.Bell();
}

std::string KeyCharacters(KeyCode key) {
  if (key >= 0) return std::string(1, static_cast<char>(key));
  std::string keys(1, '\0');
  keys.push_back(static_cast<char>(-key));
  return keys;
}

char KeyCharacter(KeyCode key) { return key >= 0 ? static_cast<char>(key) : '\0'; }

void PlayTone(Console& console, int hz, int ticks) {
  console.device.Present(console.screen);
  console.device.Tone(hz, ticks);
}
