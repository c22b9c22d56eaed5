/*
 * Queues keys first in, first out, and once full decides whether a lost key also rings.
 */
#include "console/KeyBuffer.h"

#include <algorithm>

KeyBuffer::Outcome KeyBuffer::Push(KeyCode key, Time now) {
  if (keys_.size() < Capacity) {
    keys_.push_back(key);
    return Outcome::Kept;
  }
  // A silent loss leaves lastBell_ alone: losses at 0, 600 and 1000 ms ring, stay silent and ring.
  if (lastBell_ && now - *lastBell_ < BellInterval) return Outcome::Lost;
  lastBell_ = now;
  return Outcome::LostRing;
}

KeyCode KeyBuffer::Pop() {
  const KeyCode key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyBuffer::Take(KeyCode key) {
  const auto found = std::find(keys_.begin(), keys_.end(), key);
  if (found == keys_.end()) return false;
  keys_.erase(found);
  return true;
}
