#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

#include "console/KeyCode.h"

// The PC's keyboard buffer: at most Capacity keys wait to be read. A key that
// comes while it is full is lost, and the bell tells so, at most once a
// second, so that a held key or a burst of input neither queues up seconds of
// work nor answers questions not asked yet.
class KeyBuffer {
 public:
  static constexpr std::size_t Capacity = 15;
  using Time = std::chrono::milliseconds;  // on any steady clock
  static constexpr Time BellInterval{1000};

  enum class Outcome { Kept, Lost, LostRing };
  // Takes the key in at `now`; LostRing: the caller rings the bell.
  Outcome Push(KeyCode key, Time now);
  bool Empty() const { return keys_.empty(); }
  std::size_t Size() const { return keys_.size(); }
  // The oldest key; the buffer must not be empty.
  KeyCode Pop();
  // Takes the oldest key equal to key out and gives true; the others stay,
  // in their order.
  bool Take(KeyCode key);
  void Clear() { keys_.clear(); }

 private:
  std::deque<KeyCode> keys_;
  std::optional<Time> lastBell_;
};
