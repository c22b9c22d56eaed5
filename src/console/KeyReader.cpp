#include "console/KeyReader.h"

#include <utility>

namespace {

bool IsDisketteKey(KeyCode key) { return key == Key::F12 || key == Key::ShiftF12; }

}  // namespace

KeyCode ReadKeyCode(Console& console) {
  for (;;) {
    const KeyCode key = console.device.ReadKey(console.screen);
    if (!IsDisketteKey(key) || !console.disketteKeyAction || console.disketteKeys == Console::DisketteKeys::Pass)
      return key;
    if (console.disketteKeys == Console::DisketteKeys::Defer) {
      console.deferredDisketteKeys.push_back(key);
    } else {
      console.disketteKeyAction(key);
    }
  }
}

DisketteKeyScope::DisketteKeyScope(Console& console, Console::DisketteKeys use)
    : console_(console), previous_(console.disketteKeys) {
  console.disketteKeys = use;
}

DisketteKeyScope::~DisketteKeyScope() {
  console_.disketteKeys = previous_;
  if (previous_ != Console::DisketteKeys::Act || !console_.disketteKeyAction) return;
  const std::vector<KeyCode> waiting = std::exchange(console_.deferredDisketteKeys, {});
  for (const KeyCode key : waiting) console_.disketteKeyAction(key);
}

// Sounds go with what is on the screen at that moment.
void Beep(Console& console) {
  console.device.Present(console.screen);
  console.device.Bell();
}

char KeyCharacter(KeyCode key) { return key >= 0 ? static_cast<char>(key) : '\0'; }

void PlayTone(Console& console, int hz, int ticks) {
  console.device.Present(console.screen);
  console.device.Tone(hz, ticks);
}
