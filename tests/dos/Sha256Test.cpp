#include "drive/Sha256.h"

#include <gtest/gtest.h>

TEST(Sha256Test, KnownDigestsWholeAndInPieces) {
  const struct {
    std::string bytes, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sha256Hex(c.bytes), c.digest) << c.bytes.size();
    // Pieces of uneven sizes, as a copy's reads come, give the same sum.
    Sha256 sum;
    for (std::size_t at = 0, step = 1; at < c.bytes.size(); at += step, step = step * 3 % 1000 + 1)
      sum.Add(std::string_view(c.bytes).substr(at, step));
    EXPECT_EQ(sum.HexDigest(), c.digest) << c.bytes.size();
    // The digest starts the sum afresh.
    EXPECT_EQ(sum.HexDigest(), cases[0].digest);
  }
}
