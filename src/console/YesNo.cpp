#include "console/YesNo.h"

#include <algorithm>

#include "console/KeyReader.h"

int AskYesNo(Console& console) {
  constexpr int Yes = 'Y', No = 'N';
  for (;;) {
    const int answer = static_cast<unsigned char>(KeyCharacter(ReadKeyCode(console))) & ~32;
    if (answer == Yes || answer == No) return answer;
  }
}

void SweepTone(Console& console, int fromHz, int toHz) {
  // The speaker cannot be set to 18 Hz or less: such steps keep the tone
  // that was sounding, so only the part above that limit is heard.
  constexpr int LowestTone = 19;
  if (fromHz < LowestTone && toHz < LowestTone) return;
  console.device.Sweep(std::max(fromHz, LowestTone), std::max(toHz, LowestTone));
}
