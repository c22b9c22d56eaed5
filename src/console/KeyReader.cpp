#include "console/KeyReader.h"

#include <utility>

namespace {

bool IsDisketteKey(KeyCode key) { return key == Key::F12 || key == Key::ShiftF12; }

// The diskette keys that waited, acted on where the console acts on them.
void ActOnWaitingDisketteKeys(Console& console) {
  if (console.disketteKeys != Console::DisketteKeys::Act || !console.disketteKeyAction) return;
  const std::vector<KeyCode> waiting = std::exchange(console.deferredDisketteKeys, {});
  for (const KeyCode key : waiting) console.disketteKeyAction(key);
}

}  // namespace

KeyCode ReadKeyCode(Console& console) {
  for (;;) {
    ActOnWaitingDisketteKeys(console);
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

// Acting here could throw out of a destructor (a stop request during the
// change's message): the waiting keys are acted on at the next read instead.
DisketteKeyScope::~DisketteKeyScope() { console_.disketteKeys = previous_; }

void DropTypedKeys(Console& console) {
  console.device.DropTypedKeys();
  console.deferredDisketteKeys.clear();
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
