#include "drive/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sha256, KnownVectors) {
  const struct {
    std::string text, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sha256::HexOf(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Sha256, AMillionAsInOddPiecesAndFinalStartsAfresh) {
  const std::string as(1000000, 'a');
  Sha256 sha;
  std::size_t piece = 1;
  for (std::size_t at = 0; at < as.size(); at += piece, piece = piece % 997 + 2)
    sha.Update(as.data() + at, std::min(piece, as.size() - at));
  const Sha256::Digest digest = sha.Final();
  EXPECT_EQ(Sha256::Hex(digest), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  sha.Update("abc");
  EXPECT_EQ(sha.FinalHex(), Sha256::HexOf("abc"));
  EXPECT_EQ(sha.FinalHex(), Sha256::HexOf(""));
}

}  // namespace
