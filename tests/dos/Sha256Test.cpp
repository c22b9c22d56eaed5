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

// A sum is made for every file of a run, fed or not: one never fed, one
// only asked so far, and one moved from all tell the empty input's digest.
TEST(Sha256, UnfedSoFarAndMovedFromSumsAreOfNothing) {
  const std::string empty = Sha256::HexOf("");
  Sha256 unfed;
  EXPECT_EQ(unfed.SoFarHex(), empty);
  EXPECT_EQ(unfed.FinalHex(), empty);
  Sha256 fed;
  fed.Update("ab");
  EXPECT_EQ(fed.SoFarHex(), Sha256::HexOf("ab"));
  fed.Update("c");
  Sha256 taken = std::move(fed);
  EXPECT_EQ(taken.FinalHex(), Sha256::HexOf("abc"));
  fed.Update("abc");  // NOLINT(bugprone-use-after-move): a moved-from sum starts afresh
  EXPECT_EQ(fed.FinalHex(), Sha256::HexOf("abc"));
  Sha256 assigned;
  assigned = Sha256();
  assigned.Update("", 0);
  EXPECT_EQ(assigned.FinalHex(), empty);
}

}  // namespace
