/*
 * Checks a first-in, first-out key store that holds fifteen keys, refuses further ones and says
 * when the bell is due. The time is an argument of Push, so seconds of a held key are tested
 * without waiting.
 */
#include "console/KeyBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using Time = KeyBuffer::Time;
using Outcome = KeyBuffer::Outcome;

namespace {

TEST(KeyBufferTest, HoldsFifteenKeysInOrderAndLosesTheRest) {
  KeyBuffer buffer;
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(buffer.Push(k, Time{0}), Outcome::Kept) << k;
  EXPECT_EQ(buffer.Push(16, Time{0}), Outcome::LostRing);
  // The second loss at the same time is silent, as the bell was due just before.
  EXPECT_EQ(buffer.Push(17, Time{0}), Outcome::Lost);
  EXPECT_EQ(buffer.Size(), 15u);
  // A key read makes room for one more, which comes after the others.
  EXPECT_EQ(buffer.Pop(), 1);
  EXPECT_EQ(buffer.Push(18, Time{1}), Outcome::Kept);
  std::vector<KeyCode> keys;
  while (!buffer.Empty()) keys.push_back(buffer.Pop());
  EXPECT_EQ(keys, (std::vector<KeyCode>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18}));
}

TEST(KeyBufferTest, TakesTheOldestMatchingKeyAndKeepsTheOthersInOrder) {
  KeyBuffer buffer;
  for (KeyCode k : {1, 27, 2, 27, 3}) buffer.Push(k, Time{0});
  EXPECT_TRUE(buffer.Take(27));
  EXPECT_FALSE(buffer.Take(9));
  std::vector<KeyCode> keys;
  while (!buffer.Empty()) keys.push_back(buffer.Pop());
  EXPECT_EQ(keys, (std::vector<KeyCode>{1, 2, 27, 3}));
}

TEST(KeyBufferTest, BellRingsAtMostOnceASecond) {
  KeyBuffer buffer;
  for (int k = 0; k < 15; ++k) buffer.Push(Key::Down, Time{0});
  // A held key: thirty a second for three seconds.
  int rings = 0;
  std::vector<int> ringTimes;
  for (int at = 10; at < 3000; at += 33) {
    if (buffer.Push(Key::Down, Time{at}) == Outcome::LostRing) {
      ++rings;
      ringTimes.push_back(at);
    }
  }
  EXPECT_EQ(rings, 3);
  // After the ring at 10 the next may come from 1010 on. Pushes fall every 33 ms, at 1000 and then
  // 1033, so 1033 rings; likewise 2056 is the first push from 2033 on.
  EXPECT_EQ(ringTimes, (std::vector<int>{10, 1033, 2056}));
  EXPECT_EQ(buffer.Size(), 15u);
}

}  // namespace
